// Test page bundle: the real ScreenMapper with the real service client, mounted when the test has
// put a controller token in place (the mapper loads the account data as it opens).
import { createRoot } from 'react-dom/client';

import '../../../controller/styles.css';
import { ScreenMapper } from '../../../mapper/ScreenMapper';
import * as settings from '../../../service/settingsStore';

Object.assign(globalThis, {
  wrenlow: {
    settings,
    mount() {
      const root = document.createElement('div');
      root.id = 'root';
      document.body.append(root);
      createRoot(root).render(<ScreenMapper />);
    },
  },
});
