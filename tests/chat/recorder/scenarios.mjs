// The conversations that record.mjs plays: the user's prompts, files in the
// project folder, and the replies the mock Messages API streams, in order
// (a subagent's requests take their turn in the same order).
const notes = 'Kestro notes\nhello world\n';

export const scenarios = {
  text: {
    prompts: ['Say hello to Kestro.'],
    replies: [{ blocks: [{ type: 'text', text: 'Hello, Kestro! How can I help with this project today?' }] }],
  },
  thinking: {
    prompts: ['What is 6 times 7?', 'And plus one?'],
    replies: [
      { blocks: [{ type: 'thinking', thinking: 'Six sevens: 7, 14, 21, 28, 35, 42.' }, { type: 'text', text: '6 × 7 = **42**.' }] },
      { blocks: [{ type: 'text', text: 'That makes 43.' }] },
    ],
  },
  bash: {
    prompts: ['Print a word with echo.'],
    replies: [
      { blocks: [{ type: 'text', text: 'Running it now.' }, { type: 'tool_use', id: 'toolu_kestro_bash1', name: 'Bash', input: { command: 'echo kestro', description: 'Print a word' } }] },
      { blocks: [{ type: 'text', text: 'It printed "kestro".' }] },
    ],
  },
  edit: {
    files: { 'notes.txt': notes },
    prompts: ['Change world to Kestro in notes.txt.'],
    replies: [
      { blocks: [{ type: 'tool_use', id: 'toolu_kestro_read1', name: 'Read', input: { file_path: '/tmp/kestro-recorder/project/notes.txt' } }] },
      { blocks: [{ type: 'text', text: 'Editing the file.' }, { type: 'tool_use', id: 'toolu_kestro_edit1', name: 'Edit', input: { file_path: '/tmp/kestro-recorder/project/notes.txt', old_string: 'hello world', new_string: 'hello Kestro' } }] },
      { blocks: [{ type: 'text', text: 'Done: notes.txt now says hello Kestro.' }] },
    ],
  },
  question: {
    prompts: ['Greet me, but ask first how.'],
    answers: { 'Which greeting should I use?': 'Howdy' },
    replies: [
      { blocks: [{ type: 'tool_use', id: 'toolu_kestro_ask1', name: 'AskUserQuestion', input: { questions: [{ question: 'Which greeting should I use?', header: 'Greeting', multiSelect: false, options: [{ label: 'Hello', description: 'Plain and simple' }, { label: 'Howdy', description: 'Friendly' }] }] } }] },
      { blocks: [{ type: 'text', text: 'Howdy!' }] },
    ],
  },
  subagent: {
    files: { 'notes.txt': notes },
    prompts: ['Have a subagent read notes.txt and summarise it.'],
    replies: [
      { blocks: [{ type: 'text', text: 'Starting a subagent.' }, { type: 'tool_use', id: 'toolu_kestro_agent1', name: 'Agent', input: { description: 'Summarise notes', prompt: 'Read notes.txt in the working folder and summarise it in one line.', subagent_type: 'general-purpose', run_in_background: false } }] },
      { blocks: [{ type: 'text', text: 'The subagent says: the notes greet the world.' }] },
    ],
    subagentReplies: [
      { blocks: [{ type: 'tool_use', id: 'toolu_kestro_subread1', name: 'Read', input: { file_path: '/tmp/kestro-recorder/project/notes.txt' } }] },
      { blocks: [{ type: 'text', text: 'The notes greet the world.' }] },
    ],
  },
  'api-error': {
    prompts: ['Say something.'],
    replies: [{ error: { status: 400, type: 'invalid_request_error', message: 'The mock refused this request.', sticky: true } }],
  },
  interrupt: {
    prompts: ['Remove the build folder.'],
    interruptOnPermission: true,
    replies: [
      { blocks: [{ type: 'tool_use', id: 'toolu_kestro_bash2', name: 'Bash', input: { command: 'rm -rf build', description: 'Remove the build folder' } }] },
      { blocks: [{ type: 'text', text: 'Stopped.' }] },
    ],
  },
};
