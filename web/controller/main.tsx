// Page entry. For now a placeholder of the controller window: it asks the host which platform it
// runs on through web/shell and shows the answer.
import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';

import { errorText, invoke } from '../shell/invoke';
import './styles.css';

function Placeholder() {
  const [platform, setPlatform] = useState<string>('…');
  useEffect(() => {
    invoke<string>('desktop_platform').then(setPlatform, (reason: unknown) => setPlatform(errorText(reason)));
  }, []);
  return (
    <main className="placeholder">
      <h1>Wrenlow</h1>
      <p>
        Platform: <span id="platform">{platform}</span>
      </p>
    </main>
  );
}

export function mountApp(root: HTMLElement): void {
  createRoot(root).render(
    <StrictMode>
      <Placeholder />
    </StrictMode>,
  );
}

const root = document.getElementById('root');
if (root) mountApp(root);
