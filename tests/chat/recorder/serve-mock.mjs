// Serves the mock Messages API for the chat engine's tests: the replies come
// from the JSON file named by the first argument; the port is written as the
// first line of standard output; the server ends when standard input closes.
// With a second argument, every conversation request (one to the messages
// endpoint that offers tools; token counts are not turns) appends a JSON line to that file: the model it asks for, how many
// messages it holds, the tools it offers, its system prompt, its system
// messages and the messages since the model's last turn, so tests can read
// what the agent sent back. The replies file holds the list of replies, or
// an object with that list under "replies", the replies to subagents under
// "subagentReplies" and headers for every successful reply under "headers".
import fs from 'node:fs';
import { setReplyHeaders, startMock } from './mock-messages-api.mjs';

const given = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const replies = Array.isArray(given) ? given : given.replies || [];
if (!Array.isArray(given)) setReplyHeaders(given.headers);
const requestLog = process.argv[3];
const record = (summary, request) => {
  if (!requestLog || !summary.path.endsWith('/v1/messages')) return;
  if (!Array.isArray(request?.tools) || request.tools.length === 0) return;
  const messages = request.messages || [];
  let since = messages.length;
  while (since > 0 && messages[since - 1].role !== 'assistant') since--;
  const line = {
    model: request.model,
    messageCount: messages.length,
    tools: request.tools,
    system: request.system,
    systemMessages: messages.filter((m) => m.role === 'system'),
    newMessages: messages.slice(since),
  };
  fs.appendFileSync(requestLog, JSON.stringify(line) + '\n');
};
const mock = await startMock(replies, Array.isArray(given) ? [] : given.subagentReplies || [], record);
process.stdout.write(`${mock.port}\n`);
process.stdin.on('data', () => {});
process.stdin.on('end', () => {
  mock.server.close();
  process.exit(0);
});
