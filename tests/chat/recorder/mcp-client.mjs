// Drives an MCP stdio server with the SDK's own client, for the end-to-end
// tests. One argument, a JSON object: command, args, env (added to the
// SDK's default environment), cwd, and calls ([{name, arguments}]). Prints
// one JSON line with the listed tool names, then one line per call result.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport, getDefaultEnvironment } from '@modelcontextprotocol/sdk/client/stdio.js';

const spec = JSON.parse(process.argv[2]);
const transport = new StdioClientTransport({
  command: spec.command,
  args: spec.args ?? [],
  env: { ...getDefaultEnvironment(), ...(spec.env ?? {}) },
  cwd: spec.cwd,
  stderr: 'inherit',
});
const client = new Client({ name: 'kestro-test', version: '1.0.0' });
const out = (value) => process.stdout.write(JSON.stringify(value) + '\n');
await client.connect(transport);
const { tools } = await client.listTools();
out({ tools: tools.map((t) => t.name), instructions: client.getInstructions() });
for (const call of spec.calls ?? []) out(await client.callTool({ name: call.name, arguments: call.arguments ?? {} }));
await client.close();
