import './styles.css';

import { mountApp } from './mountApp';

const root = document.getElementById('root');
if (root) mountApp(root);
