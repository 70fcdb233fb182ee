// Entry point: builds the controller once the page's elements exist.
import { App } from './app.js';

new App().mount();
