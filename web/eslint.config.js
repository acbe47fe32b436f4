// The page's linter: rules that find faults (unused names, promises nobody waits for, a switch
// that misses a case, hooks called out of order or with missing dependencies), not layout, which
// Prettier owns. `scripts/lint.sh` runs it; `scripts/lint.sh --fix` applies what it can mend.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default tseslint.config(
  { ignores: ['node_modules/', 'dist/', 'public/'] },
  js.configs.recommended,
  {
    rules: {
      // A name kept for its position (`_event`) or a rest sibling that drops a key is deliberate.
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', ignoreRestSiblings: true }],
    },
  },
  {
    files: ['**/*.{ts,tsx}'],
    extends: [tseslint.configs.recommended],
    languageOptions: {
      // Type-aware rules read the types from tsconfig.json; the project service builds the
      // program once for every file.
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_', ignoreRestSiblings: true },
      ],
      // A promise left unawaited loses its failure; `void` marks the ones meant to run on.
      '@typescript-eslint/no-floating-promises': ['error', { ignoreVoid: true }],
      // An async function where a plain callback is expected (an event handler, a forEach) drops
      // its rejection.
      '@typescript-eslint/no-misused-promises': ['error', { checksVoidReturn: { attributes: false } }],
      '@typescript-eslint/await-thenable': 'error',
      // "[object Object]" in a text shown to the user or written to a log.
      '@typescript-eslint/no-base-to-string': 'error',
      // A switch over a union that misses a member, unless it has a default.
      '@typescript-eslint/switch-exhaustiveness-check': ['error', { considerDefaultExhaustiveForUnions: true }],
      '@typescript-eslint/no-for-in-array': 'error',
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
  {
    // Node scripts, the dev service's starter, benchmarks and the browser tests' drivers.
    files: ['**/*.{js,mjs}'],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    // Scripts loaded into a page, and the test drivers' callbacks that run inside one.
    files: ['tests/**/*.{js,mjs}', 'bench/**/*.mjs'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
  },
);
