// Presses one key, with modifiers, on an element and does what a browser would.
var pieces = key.split('+');
var keyName = pieces.pop();
if (keyName === '') {
  keyName = '+';
  while (pieces.length && pieces[pieces.length - 1] === '') pieces.pop();
}
var modifiers = pieces.map(function (p) { return p.toLowerCase(); });
var ALIASES = {esc: 'Escape', 'return': 'Enter', space: ' ', spacebar: ' ', up: 'ArrowUp', down: 'ArrowDown',
  left: 'ArrowLeft', right: 'ArrowRight', del: 'Delete'};
if (ALIASES.hasOwnProperty(keyName.toLowerCase())) keyName = ALIASES[keyName.toLowerCase()];
var CODES = {Enter: 13, Escape: 27, Tab: 9, Backspace: 8, Delete: 46, ArrowDown: 40, ArrowUp: 38, ArrowLeft: 37,
  ArrowRight: 39, Home: 36, End: 35, PageUp: 33, PageDown: 34, ' ': 32};
var keyCode = CODES.hasOwnProperty(keyName) ? CODES[keyName]
  : keyName.length === 1 ? keyName.toUpperCase().charCodeAt(0) : 0;
var code;
if (keyName === ' ') code = 'Space';
else if (keyName.length === 1) {
  var upper = keyName.toUpperCase();
  code = /[A-Z]/.test(upper) ? 'Key' + upper : /[0-9]/.test(keyName) ? 'Digit' + keyName : keyName;
} else code = keyName;
function has() {
  for (var i = 0; i < arguments.length; i++) if (modifiers.indexOf(arguments[i]) >= 0) return true;
  return false;
}
var shiftKey = has('shift'), ctrlKey = has('control', 'ctrl'), altKey = has('alt', 'option'),
  metaKey = has('meta', 'cmd', 'command');
var el = find(ref, selector) || document.activeElement || document.body;
if (el !== document.activeElement && typeof el.focus === 'function') el.focus({preventScroll: true});
var fields = {bubbles: true, cancelable: true, composed: true, key: keyName, code: code, keyCode: keyCode,
  which: keyCode, shiftKey: shiftKey, ctrlKey: ctrlKey, altKey: altKey, metaKey: metaKey};
var proceed = el.dispatchEvent(new KeyboardEvent('keydown', fields));
var printable = keyName.length === 1 && !ctrlKey && !metaKey;
if (proceed && (printable || keyName === 'Enter')) el.dispatchEvent(new KeyboardEvent('keypress', fields));
var note = '';
var field = (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA') && 'value' in el;
function setValue(value) {
  var proto = el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
  el.dispatchEvent(new InputEvent('input', {bubbles: true, composed: true, inputType: 'insertText',
                                            data: printable ? keyName : null}));
}
function focusable(candidate) {
  return !candidate.disabled && candidate.tabIndex >= 0 && shown(candidate, true);
}
if (!proceed) {
  note = ' (the page handled it)';
} else if (keyName === 'Enter') {
  if (el.tagName === 'TEXTAREA') setValue(el.value + '\n');
  else if (el.isContentEditable) document.execCommand('insertParagraph');
  else if (field && el.form) { el.form.requestSubmit(); note = ' (submitted the form)'; }
  else if (el.matches('a[href],button,summary,[role=button],[role=link],[role=menuitem],[role=option],[role=tab]')) {
    var followed = followingNewWindowLinks(function () { el.click(); });
    note = followed ? ' (it opens a new window; loaded it in this tab)' : ' (activated it)';
  }
} else if (keyName === ' ' &&
           el.matches('button,summary,[role=button],input[type=checkbox],input[type=radio],[role=checkbox],[role=switch]')) {
  el.click(); note = ' (activated it)';
} else if (keyName === 'Tab') {
  var list = Array.prototype.filter.call(document.querySelectorAll(
    'a[href],button,input,select,textarea,summary,[tabindex],[contenteditable=""],[contenteditable=true]'), focusable);
  if (list.length) {
    var n = list.length, i = list.indexOf(el);
    var next = list[shiftKey ? (i - 1 + n) % n : (i + 1 + n) % n];
    next.focus();
    note = ' (focus moved to ' + describe(next) + ')';
  }
} else if (keyName === 'Backspace' && field) {
  setValue(el.value.slice(0, -1));
} else if (printable && field) {
  setValue(el.value + keyName);
} else if (printable && el.isContentEditable) {
  document.execCommand('insertText', false, keyName);
} else if (!field && !el.isContentEditable) {
  var page = window.innerHeight * 0.85;
  var moves = {ArrowDown: [0, 40], ArrowUp: [0, -40], ArrowRight: [40, 0], ArrowLeft: [-40, 0], PageDown: [0, page],
    PageUp: [0, -page], ' ': [0, shiftKey ? -page : page]};
  var scroller = document.scrollingElement || document.documentElement;
  if (moves.hasOwnProperty(keyName)) window.scrollBy({left: moves[keyName][0], top: moves[keyName][1], behavior: 'instant'});
  else if (keyName === 'Home') scroller.scrollTop = 0;
  else if (keyName === 'End') scroller.scrollTop = scroller.scrollHeight;
}
el.dispatchEvent(new KeyboardEvent('keyup', fields));
return 'Pressed ' + key + ' on ' + describe(el) + note;
