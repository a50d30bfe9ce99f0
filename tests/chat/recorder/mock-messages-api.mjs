// A small stand-in for the Messages API, for recording the agent's stream
// offline. It answers every conversation request (one that offers tools) with
// the next reply of a script, streamed as server-sent events, and answers
// side requests (titles, quota checks, token counts) with a fixed short text.
import http from 'node:http';

let counter = 0;
// Headers added to every successful reply (the rate-limit headers of a
// subscription, say).
let replyHeaders = {};
export function setReplyHeaders(headers) { replyHeaders = headers || {}; }
const nextID = (prefix) => `${prefix}_kestro${String(++counter).padStart(4, '0')}`;

function sse(res, event, data) {
  // The agent may hang up mid-reply (an interrupted turn): the rest goes nowhere.
  if (res.destroyed || res.writableEnded) return;
  res.write(`event: ${event}\ndata: ${JSON.stringify(data)}\n\n`);
}

// Splits a text into a few pieces so the stream carries several deltas.
function pieces(text, n = 3) {
  const size = Math.max(1, Math.ceil(text.length / n));
  const out = [];
  for (let i = 0; i < text.length; i += size) out.push(text.slice(i, i + size));
  return out.length ? out : [''];
}

// A reply with delayMs spaces its events out, so the agent streams it slowly;
// with pieces, each text comes in that many deltas.
async function streamReply(res, model, blocks, { delayMs = 0, stop: stopReason, pieces: count = 3 } = {}) {
  const id = nextID('msg');
  const pause = () => (delayMs ? new Promise((resolve) => setTimeout(resolve, delayMs)) : Promise.resolve());
  res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache', 'request-id': nextID('req'), ...replyHeaders });
  const usage = { input_tokens: 1200, output_tokens: 1, cache_creation_input_tokens: 300, cache_read_input_tokens: 2500 };
  sse(res, 'message_start', { type: 'message_start', message: { id, type: 'message', role: 'assistant', model, content: [], stop_reason: null, stop_sequence: null, usage } });
  let stop = 'end_turn';
  for (const [index, block] of blocks.entries()) {
    if (block.type === 'text') {
      sse(res, 'content_block_start', { type: 'content_block_start', index, content_block: { type: 'text', text: '' } });
      for (const p of pieces(block.text, count)) {
        await pause();
        if (res.destroyed) return;
        sse(res, 'content_block_delta', { type: 'content_block_delta', index, delta: { type: 'text_delta', text: p } });
      }
    } else if (block.type === 'thinking') {
      sse(res, 'content_block_start', { type: 'content_block_start', index, content_block: { type: 'thinking', thinking: '', signature: '' } });
      for (const p of pieces(block.thinking)) sse(res, 'content_block_delta', { type: 'content_block_delta', index, delta: { type: 'thinking_delta', thinking: p } });
      sse(res, 'content_block_delta', { type: 'content_block_delta', index, delta: { type: 'signature_delta', signature: 'c2lnbmF0dXJl' } });
    } else if (block.type === 'tool_use') {
      stop = 'tool_use';
      sse(res, 'content_block_start', { type: 'content_block_start', index, content_block: { type: 'tool_use', id: block.id, name: block.name, input: {} } });
      for (const p of pieces(JSON.stringify(block.input))) sse(res, 'content_block_delta', { type: 'content_block_delta', index, delta: { type: 'input_json_delta', partial_json: p } });
    }
    await pause();
    sse(res, 'content_block_stop', { type: 'content_block_stop', index });
  }
  sse(res, 'message_delta', { type: 'message_delta', delta: { stop_reason: stopReason || stop, stop_sequence: null }, usage: { output_tokens: 42 } });
  sse(res, 'message_stop', { type: 'message_stop' });
  if (!res.destroyed) res.end();
}

function plainReply(res, model, text) {
  res.writeHead(200, { 'content-type': 'application/json', ...replyHeaders });
  res.end(JSON.stringify({ id: nextID('msg'), type: 'message', role: 'assistant', model, content: [{ type: 'text', text }], stop_reason: 'end_turn', stop_sequence: null, usage: { input_tokens: 10, output_tokens: 3 } }));
}

// script: the replies to the main conversation, in order; subagentScript: those
// to subagents (their requests offer no question tool). A reply is
// { blocks: [...], delayMs, pieces, stop } or { error: { status, type, message } }; an
// error reply marked sticky answers every later request too; stop overrides the
// stop reason (refusal, max_tokens).
export function startMock(script, subagentScript = [], log = () => {}) {
  const replies = [...script];
  const subagentReplies = [...subagentScript];
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      let request = {};
      try { request = JSON.parse(body || '{}'); } catch { /* not JSON */ }
      const path = req.url.split('?')[0];
      const tools = Array.isArray(request.tools) ? request.tools.map((t) => t.name) : [];
      log({ method: req.method, path, model: request.model, stream: request.stream, tools, messages: (request.messages || []).length },
        request);
      if (path.endsWith('/count_tokens')) {
        res.writeHead(200, { 'content-type': 'application/json' });
        return res.end(JSON.stringify({ input_tokens: 1000 }));
      }
      if (!path.endsWith('/v1/messages')) {
        res.writeHead(404, { 'content-type': 'application/json' });
        return res.end(JSON.stringify({ type: 'error', error: { type: 'not_found_error', message: 'Not found' } }));
      }
      const model = request.model || 'claude-sonnet-4-5-20250929';
      const queue = tools.includes('AskUserQuestion') ? replies : subagentReplies;
      if (tools.length === 0 || queue.length === 0) {
        if (request.stream) return streamReply(res, model, [{ type: 'text', text: 'Kestro test' }]);
        return plainReply(res, model, 'Kestro test');
      }
      const reply = queue[0].error?.sticky ? queue[0] : queue.shift();
      if (reply.error) {
        res.writeHead(reply.error.status, { 'content-type': 'application/json', 'request-id': nextID('req'), 'x-should-retry': 'false' });
        return res.end(JSON.stringify({ type: 'error', error: { type: reply.error.type, message: reply.error.message } }));
      }
      streamReply(res, model, reply.blocks, reply);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, port: server.address().port, remaining: () => replies.filter((r) => !r.error?.sticky).length + subagentReplies.length })));
}
