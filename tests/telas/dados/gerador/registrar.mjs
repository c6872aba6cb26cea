import { register } from 'node:module';
register('./resolver.mjs', import.meta.url);
