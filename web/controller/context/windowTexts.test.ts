import { describe, expect, it } from 'vitest';

import { CREDENTIAL_STORE_HELP, errorBannerLine, permissionText } from './windowTexts';

describe('error banner line', () => {
  it.each([
    ['TERMS_ACCEPTANCE_REQUIRED', 'Updated Terms & Conditions must be accepted before Wrenlow can run.', true],
    ['CALIBRATION_REQUIRED:Integrated Camera', 'Integrated Camera', false],
    ['CALIBRATION_REQUIRED:', '', false],
    ['CALIBRATION_REQUIRED:a:b', 'a:b', false],
    ['UPDATE_REQUIRED', 'UPDATE_REQUIRED', false],
    ['NOT_CONNECTED', 'NOT_CONNECTED', false],
    ['Camera permission was denied.', 'Camera permission was denied.', false],
  ])('%s reads %j', (banner, line, reviewTerms) => {
    expect(errorBannerLine(banner)).toEqual({ line, reviewTerms });
  });

  it.each([
    'Secure credential store unavailable: No default store has been set, so cannot search or create entries',
    'Wrenlow paired, but Windows could not save the controller credential securely: Secure credential store unavailable: locked',
  ])('shows the credential store text as it is, with what to do: %s', (banner) => {
    expect(errorBannerLine(banner)).toEqual({ line: banner, reviewTerms: false, help: CREDENTIAL_STORE_HELP });
  });

  it.each(['Could not read Wrenlow credential: Cannot prompt', 'Secure credential store'])(
    'offers no help for %j',
    (banner) => {
      expect(errorBannerLine(banner).help).toBeUndefined();
    },
  );
});

describe('permission text', () => {
  it.each([
    ['macos', 'macOS may ask for Accessibility permission before Wrenlow can send keyboard or mouse input.'],
    [
      'windows',
      'Windows normally allows Wrenlow to control apps running at the same permission level. Apps running as Administrator may block input from a normal Wrenlow process.',
    ],
    ['linux', 'Desktop input support depends on your window system and desktop environment.'],
    ['desktop', 'Desktop input support depends on your window system and desktop environment.'],
    ['toString', 'Desktop input support depends on your window system and desktop environment.'],
  ])('for %s', (platform, text) => {
    expect(permissionText(platform)).toBe(text);
  });
});
