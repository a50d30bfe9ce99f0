// Puts text into a field, a select or an editable element.
var el = find(ref, selector) || document.activeElement;
if (!el || el === document.body) throw new Error('Pass a ref from snapshot or a CSS selector for the field.');
el.scrollIntoView({block: 'center', behavior: 'instant'});
if (typeof el.focus === 'function') el.focus({preventScroll: true});
function inputEvent() {
  return new InputEvent('input', {bubbles: true, composed: true, inputType: 'insertText', data: text});
}
if (el.tagName === 'SELECT') {
  var options = Array.prototype.slice.call(el.options);
  var option = options.find(function (o) { return o.value === text || o.text.trim() === text; }) ||
    options.find(function (o) { return o.text.toLowerCase().indexOf(text.toLowerCase()) >= 0; });
  if (!option)
    throw new Error('No option "' + text + '". Options: ' + options.map(function (o) { return o.text.trim(); }).join(' | '));
  Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(el, option.value);
  el.dispatchEvent(new Event('input', {bubbles: true, composed: true}));
  el.dispatchEvent(new Event('change', {bubbles: true}));
} else if (el.isContentEditable) {
  if (clear) {
    var range = document.createRange();
    range.selectNodeContents(el);
    var selection = getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
  }
  if (!document.execCommand('insertText', false, text)) {
    if (clear) el.textContent = '';
    el.appendChild(document.createTextNode(text));
    el.dispatchEvent(inputEvent());
  }
} else if ('value' in el) {
  var value = clear ? text : el.value + text;
  var key = text.length ? text.charAt(text.length - 1) : 'Unidentified';
  el.dispatchEvent(new KeyboardEvent('keydown', {bubbles: true, key: key}));
  var proto = el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
  el.dispatchEvent(inputEvent());
  el.dispatchEvent(new KeyboardEvent('keyup', {bubbles: true, key: key}));
  el.dispatchEvent(new Event('change', {bubbles: true}));
} else {
  throw new Error(describe(el) + " isn't a text field.");
}
var report = 'Typed into ' + describe(el);
if (submit) {
  var enter = {bubbles: true, cancelable: true, key: 'Enter', code: 'Enter', keyCode: 13, which: 13};
  var proceed = el.dispatchEvent(new KeyboardEvent('keydown', enter));
  el.dispatchEvent(new KeyboardEvent('keypress', enter));
  el.dispatchEvent(new KeyboardEvent('keyup', enter));
  if (proceed && el.form) {
    el.form.requestSubmit();
    report += ' and submitted the form';
  } else {
    report += ' and pressed Enter';
  }
}
return report;
