// Entry of the viewer bundle. In a page it starts the application; loaded as
// a worker (the same file) it parses replays off the main thread.
import { startApp } from './app.js';
import { startWorker } from './worker.js';

if (typeof document === 'undefined') startWorker();
else startApp(document.currentScript);
