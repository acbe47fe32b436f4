import './styles.css';

import { mountApp } from './window/mountApp';

const root = document.getElementById('root');
if (root) mountApp(root);
