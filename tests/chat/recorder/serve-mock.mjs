// Serves the mock Messages API for the chat engine's tests: the replies come
// from the JSON file named by the first argument; the port is written as the
// first line of standard output; the server ends when standard input closes.
import fs from 'node:fs';
import { startMock } from './mock-messages-api.mjs';

const replies = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const mock = await startMock(replies);
process.stdout.write(`${mock.port}\n`);
process.stdin.on('data', () => {});
process.stdin.on('end', () => {
  mock.server.close();
  process.exit(0);
});
