// Prints the import circles among the page's modules under a folder and exits 1 when there is
// one: `node scripts/import-circles.mjs [folder]` (default: the page, web/). Type-only imports
// count, since a circle of types ties the modules together for a reader as much as one of values.
// Only relative imports are followed; packages and modules outside the folder are left out.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const SOURCE = /\.(ts|tsx|mts|js|mjs)$/;
const SKIPPED = new Set(['node_modules', 'dist', 'public']);
const RESOLVED_ENDINGS = ['', '.ts', '.tsx', '.mts', '.js', '.mjs', '/index.ts', '/index.tsx'];

function sourceFiles(folder) {
  return fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) return SKIPPED.has(entry.name) || entry.name.startsWith('.') ? [] : sourceFiles(full);
    return SOURCE.test(entry.name) && !entry.name.endsWith('.d.ts') ? [full] : [];
  });
}

function resolveImport(from, specifier, files) {
  if (!specifier.startsWith('.')) return null;
  const base = path.resolve(path.dirname(from), specifier);
  return RESOLVED_ENDINGS.map((ending) => base + ending).find((candidate) => files.has(candidate)) ?? null;
}

/** Each module's imports inside the folder, as absolute paths. */
export function importGraph(folder) {
  const files = new Set(sourceFiles(path.resolve(folder)));
  const graph = new Map();
  for (const file of files) {
    const { importedFiles } = ts.preProcessFile(fs.readFileSync(file, 'utf8'), true, true);
    const targets = importedFiles.map(({ fileName }) => resolveImport(file, fileName, files)).filter(Boolean);
    graph.set(file, [...new Set(targets)].sort());
  }
  return graph;
}

/** The circles of the graph: one per group of modules that reach each other, as a path back to its start. */
export function importCircles(graph) {
  // Tarjan's strongly connected components; a group of two or more (or a module importing itself) is a circle.
  const index = new Map();
  const low = new Map();
  const stack = [];
  const groups = [];
  const visit = (node) => {
    index.set(node, index.size);
    low.set(node, index.get(node));
    stack.push(node);
    for (const next of graph.get(node) ?? []) {
      if (!index.has(next)) visit(next);
      if (stack.includes(next)) low.set(node, Math.min(low.get(node), low.get(next)));
    }
    if (low.get(node) !== index.get(node)) return;
    const group = stack.splice(stack.indexOf(node));
    if (group.length > 1 || (graph.get(node) ?? []).includes(node)) groups.push(new Set(group));
  };
  for (const node of [...graph.keys()].sort()) if (!index.has(node)) visit(node);
  return groups.map((group) => circleThrough(graph, group));
}

/** A shortest path from the group's first module back to itself, staying inside the group. */
function circleThrough(graph, group) {
  const start = [...group].sort()[0];
  const cameFrom = new Map();
  const queue = [start];
  while (queue.length > 0) {
    const node = queue.shift();
    for (const next of graph.get(node) ?? []) {
      if (!group.has(next) || cameFrom.has(next)) continue;
      cameFrom.set(next, node);
      if (next === start) queue.length = 0;
      else queue.push(next);
    }
  }
  const between = [];
  for (let node = cameFrom.get(start); node !== start; node = cameFrom.get(node)) between.unshift(node);
  return { modules: [...group].sort(), circle: [start, ...between, start] };
}

function main() {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const folder = path.resolve(process.argv[2] ?? path.join(here, '..'));
  const circles = importCircles(importGraph(folder));
  const name = (file) => path.relative(folder, file);
  for (const { modules, circle } of circles) {
    console.log(`import circle of ${modules.length} modules: ${modules.map(name).join(', ')}`);
    console.log(`  for example ${circle.map(name).join(' → ')}`);
  }
  if (circles.length === 0) console.log(`no import circle in ${path.relative(process.cwd(), folder) || '.'}`);
  process.exit(circles.length === 0 ? 0 : 1);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();
