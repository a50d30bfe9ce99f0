// Records what the pinned agent CLI writes in stream-json mode for a few
// conversations, run fully offline against mock-messages-api.mjs, into
// tests/fixtures/chat/. Usage: npm ci && node record.mjs [scenario...]
import { spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startMock } from './mock-messages-api.mjs';
import { scenarios } from './scenarios.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const fixtures = path.resolve(here, '../../fixtures/chat');
const cli = path.join(here, 'node_modules/.bin/claude');
const root = '/tmp/kestro-recorder';

const line = (object) => JSON.stringify(object) + '\n';

// Copies a session file without the agent's own request snapshots (its
// prompts and request shapes): they are large and the decoder never reads them.
function copySessionFile(from, to) {
  const kept = fs.readFileSync(from, 'utf8').split('\n').filter((text) => {
    if (!text.trim()) return false;
    try {
      const o = JSON.parse(text);
      return !String(o.type).startsWith('api-request') && o.attachment?.type !== 'prompt_snapshot';
    } catch { return true; }
  });
  fs.writeFileSync(to, kept.join('\n') + '\n');
}

async function record(name, scenario) {
  fs.rmSync(root, { recursive: true, force: true });
  const home = path.join(root, 'home');
  const project = path.join(root, 'project');
  fs.mkdirSync(home, { recursive: true });
  fs.mkdirSync(project, { recursive: true });
  for (const [file, text] of Object.entries(scenario.files || {})) fs.writeFileSync(path.join(project, file), text);

  const requests = [];
  const mock = await startMock(scenario.replies, scenario.subagentReplies || [], (r) => requests.push(r));
  const sessionID = randomUUID();
  const args = [...(scenario.args || []), '-p', '--input-format', 'stream-json', '--output-format', 'stream-json', '--verbose',
    '--include-partial-messages', '--permission-prompt-tool', 'stdio', '--session-id', sessionID];
  const env = {
    PATH: process.env.PATH, HOME: home, TERM: 'dumb', LANG: 'C.UTF-8',
    ANTHROPIC_BASE_URL: `http://127.0.0.1:${mock.port}`, ANTHROPIC_API_KEY: 'sk-ant-offline-recording',
    CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1', DISABLE_AUTOUPDATER: '1', DISABLE_TELEMETRY: '1',
    DISABLE_ERROR_REPORTING: '1',
  };
  const child = spawn(cli, args, { cwd: project, env, stdio: ['pipe', 'pipe', 'pipe'] });
  const out = [];
  let err = '';
  let buffer = '';
  let turns = 0;
  let sent = 0;
  // The results to wait for: one per prompt unless the scenario expects more
  // (a background agent's completion starts a turn of its own).
  const results = scenario.results ?? scenario.prompts.length;
  const send = (object) => child.stdin.write(line(object));
  const sentAt = []; // how many output lines had come when each prompt went
  const sendTurn = () => {
    sentAt.push(out.length);
    const text = scenario.prompts[sent++];
    send({ type: 'user', message: { role: 'user', content: [{ type: 'text', text }] } });
  };

  // Control requests of the scenario: `controls` go one at a time once the
  // initialize request is answered, before the first prompt;
  // `controlsAfter` once the last turn has ended.
  const pendingControls = [...(scenario.controls || [])];
  const controlsAfter = [...(scenario.controlsAfter || [])];
  const sendControl = (subtype) =>
    send({ type: 'control_request', request_id: `${subtype}-${randomUUID()}`, request: { subtype } });
  const finish = () => {
    if (controlsAfter.length) sendControl(controlsAfter.shift());
    else child.stdin.end();
  };
  let finishing = false;

  const finished = new Promise((resolve) => child.on('close', (code) => resolve(code)));
  const timer = setTimeout(() => child.kill('SIGKILL'), 120000);
  child.stderr.on('data', (d) => (err += d));
  child.stdout.on('data', (data) => {
    buffer += data;
    let newline;
    while ((newline = buffer.indexOf('\n')) >= 0) {
      const text = buffer.slice(0, newline);
      buffer = buffer.slice(newline + 1);
      if (!text.trim()) continue;
      out.push(text);
      let msg;
      try { msg = JSON.parse(text); } catch { continue; }
      if (scenario.promptDuringStream && sent < scenario.prompts.length && msg.type === 'stream_event' &&
          msg.event?.type === 'content_block_delta' && !msg.parent_tool_use_id) {
        sendTurn();
      }
      if (msg.type === 'control_request' && msg.request?.subtype === 'can_use_tool' && scenario.interruptOnPermission) {
        send({ type: 'control_request', request_id: `interrupt-${randomUUID()}`, request: { subtype: 'interrupt' } });
      } else if (msg.type === 'control_request' && msg.request?.subtype === 'can_use_tool') {
        const input = { ...msg.request.input };
        if (msg.request.tool_name === 'AskUserQuestion' && scenario.answers) input.answers = scenario.answers;
        send({ type: 'control_response', response: { subtype: 'success', request_id: msg.request_id, response: { behavior: 'allow', updatedInput: input } } });
      } else if (msg.type === 'control_response' && !finishing) {
        if (pendingControls.length) sendControl(pendingControls.shift());
        else if (sent === 0) sendTurn();
      } else if (msg.type === 'control_response') {
        finish();
      } else if (msg.type === 'control_request') {
        send({ type: 'control_response', response: { subtype: 'error', request_id: msg.request_id, error: 'Not supported by Kestro' } });
      } else if (msg.type === 'result') {
        turns += 1;
        if (sent < scenario.prompts.length && !scenario.promptDuringStream) sendTurn();
        else if (turns >= results) {
          finishing = true;
          finish();
        }
      }
    }
  });
  send({ type: 'control_request', request_id: `initialize-${randomUUID()}`, request: { subtype: 'initialize' } });
  if (!scenario.controls) sendTurn();
  const code = await finished;
  clearTimeout(timer);
  mock.server.close();

  fs.mkdirSync(fixtures, { recursive: true });
  fs.writeFileSync(path.join(fixtures, `${name}.stream.jsonl`), out.join('\n') + '\n');
  fs.writeFileSync(path.join(fixtures, `${name}.prompts.json`), JSON.stringify(scenario.prompts) + '\n');
  if (scenario.promptDuringStream) fs.writeFileSync(path.join(fixtures, `${name}.sent.json`), JSON.stringify(sentAt) + '\n');
  const projects = path.join(home, '.claude/projects');
  let copied = false;
  for (const dir of fs.existsSync(projects) ? fs.readdirSync(projects) : []) {
    const file = path.join(projects, dir, `${sessionID}.jsonl`);
    if (fs.existsSync(file)) {
      copySessionFile(file, path.join(fixtures, `${name}.session.jsonl`));
      const subagents = path.join(projects, dir, sessionID, 'subagents');
      const target = path.join(fixtures, `${name}.subagents`);
      fs.rmSync(target, { recursive: true, force: true });
      for (const entry of fs.existsSync(subagents) ? fs.readdirSync(subagents) : []) {
        fs.mkdirSync(target, { recursive: true });
        if (entry.endsWith('.jsonl')) copySessionFile(path.join(subagents, entry), path.join(target, entry));
        else fs.copyFileSync(path.join(subagents, entry), path.join(target, entry));
      }
      copied = true;
    }
  }
  console.log(`${name}: exit ${code}, ${out.length} lines, session file ${copied ? 'saved' : 'missing'}, ` +
    `${mock.remaining()} scripted replies unused`);
  if (process.env.RECORDER_VERBOSE) {
    for (const r of requests) console.log('  request', JSON.stringify(r));
    if (err.trim()) console.log('  stderr:', err.trim().slice(-2000));
  }
}

const chosen = process.argv.slice(2);
for (const [name, scenario] of Object.entries(scenarios)) {
  if (chosen.length && !chosen.includes(name)) continue;
  await record(name, scenario);
}
