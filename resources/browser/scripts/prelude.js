// Shared by every script that looks up elements on the page.
function clean(value, n) {
  if (n === undefined) n = 100;
  var text = (value === null || value === undefined) ? '' : String(value);
  text = text.replace(/\s+/g, ' ').trim();
  return text.length > n ? text.slice(0, n - 1) + '\u2026' : text;
}
function deep(root, selector) {
  var hit = root.querySelector(selector);
  if (hit) return hit;
  var all = root.querySelectorAll('*');
  for (var i = 0; i < all.length; i++) {
    if (all[i].shadowRoot) {
      var inner = deep(all[i].shadowRoot, selector);
      if (inner) return inner;
    }
  }
  return null;
}
function find(ref, selector) {
  if (ref) {
    var byRef = deep(document, '[data-kestro-ref="' + CSS.escape(ref) + '"]');
    if (!byRef) throw new Error('No element ' + ref + ' on the page now. Take a new snapshot: refs go away when the page changes.');
    return byRef;
  }
  if (selector) {
    var bySelector = deep(document, selector);
    if (!bySelector) throw new Error('Nothing on the page matches ' + selector);
    return bySelector;
  }
  return null;
}
// Whether the element is laid out and, with css, not made invisible. The
// callers that already hold the element's computed style pass it.
function shown(el, css, style) {
  if (typeof el.checkVisibility === 'function')
    return el.checkVisibility(css ? {checkVisibilityCSS: true} : undefined);
  if (!boxed(el, style)) return false;
  return !css || (style || getComputedStyle(el)).visibility !== 'hidden';
}
// Whether the element has a layout box: one with an offset parent has one,
// and when it is not inline that box is a client rect. Asking for the offset
// parent makes no objects, which a walk over thousands of elements feels.
function boxed(el, style) {
  if (style && style.display !== 'inline' && el.offsetParent) return true;
  return el.getClientRects().length !== 0;
}
function visible(el, style) {
  style = style || getComputedStyle(el);
  if (style.display === 'contents') return true;
  if (style.display === 'none') return false;
  return shown(el, true, style);
}
var INPUT_ROLES = {checkbox: 'checkbox', radio: 'radio', range: 'slider', button: 'button', submit: 'button',
  reset: 'button', image: 'button', file: 'button', search: 'searchbox', number: 'spinbutton', hidden: ''};
var TAG_ROLES = {NAV: 'navigation', MAIN: 'main', HEADER: 'banner', FOOTER: 'contentinfo', ASIDE: 'complementary',
  FORM: 'form', DIALOG: 'dialog', UL: 'list', OL: 'list', LI: 'listitem', TABLE: 'table', TR: 'row',
  TH: 'columnheader', TD: 'cell', SUMMARY: 'button', P: 'paragraph', IFRAME: 'iframe', VIDEO: 'video',
  AUDIO: 'audio', IMG: 'img', TEXTAREA: 'textbox', OPTION: 'option'};
var INTERACTIVE = ['link', 'button', 'textbox', 'searchbox', 'checkbox', 'radio', 'slider', 'spinbutton',
  'combobox', 'listbox', 'option', 'menuitem', 'menuitemcheckbox', 'menuitemradio', 'tab', 'switch', 'treeitem',
  'clickable'];
var CONTENT_NAMED = INTERACTIVE.concat(['heading', 'cell', 'columnheader', 'rowheader', 'tooltip', 'paragraph',
  'listitem', 'status', 'alert']);
function rendered(el) {
  var text = el.innerText;
  return (text === undefined || text === null) ? '' : text;
}
function pointer(el, style) {
  return el && el.nodeType === 1 && (style || getComputedStyle(el)).cursor === 'pointer';
}
function role(el, style) {
  var attr = (el.getAttribute('role') || '').trim().split(/\s+/)[0];
  if (attr && attr !== 'presentation' && attr !== 'none') return attr === 'generic' ? '' : attr;
  var tag = el.tagName;
  if (tag === 'A') return el.hasAttribute('href') ? 'link' : '';
  if (tag === 'BUTTON') return 'button';
  if (tag === 'INPUT') {
    var type = (el.getAttribute('type') || 'text').toLowerCase();
    return INPUT_ROLES.hasOwnProperty(type) ? INPUT_ROLES[type] : 'textbox';
  }
  if (tag === 'SELECT') return el.multiple ? 'listbox' : 'combobox';
  if (/^H[1-6]$/.test(tag)) return 'heading';
  if (tag.toLowerCase() === 'svg') return el.hasAttribute('aria-label') ? 'img' : '';
  if (TAG_ROLES.hasOwnProperty(tag)) return TAG_ROLES[tag];
  if (el.isContentEditable && el.hasAttribute('contenteditable')) return 'textbox';
  if (el.hasAttribute('onclick') || (el.hasAttribute('tabindex') && el.tabIndex >= 0)) return 'clickable';
  if (pointer(el, style) && !pointer(el.parentElement) && clean(rendered(el))) return 'clickable';
  return '';
}
// The labels of a form control, in page order. The engine's own `labels`
// list searches the control's whole tree on its first read after any change
// to the page, once for each control; a walk over a large page reads them
// instead from one pass over the labels, kept only while `withLabels` runs.
var labelled = null;
function labelsOf(el) {
  if (!labelled) return el.labels ? Array.prototype.slice.call(el.labels) : [];
  var root = el.getRootNode();
  var byControl = labelled.get(root);
  if (!byControl) {
    labelled.set(root, byControl = new Map());
    var all = root.querySelectorAll ? root.querySelectorAll('label') : [];
    for (var i = 0; i < all.length; i++) {
      var control = all[i].control;
      if (!control) continue;
      if (byControl.has(control)) byControl.get(control).push(all[i]);
      else byControl.set(control, [all[i]]);
    }
  }
  return byControl.get(el) || [];
}
function withLabels(f) {
  labelled = new Map();
  try { return f(); } finally { labelled = null; }
}
function name(el, r) {
  var tag = el.tagName;
  var label = clean(el.getAttribute('aria-label'));
  if (label) return label;
  var ids = (el.getAttribute('aria-labelledby') || '').trim();
  if (ids) {
    var joined = ids.split(/\s+/).map(function (id) {
      var other = document.getElementById(id);
      return other ? rendered(other) : '';
    }).join(' ');
    if (joined.trim()) return clean(joined);
  }
  var own = labelsOf(el);
  if (own.length) {
    var labels = clean(own.map(rendered).join(' '));
    if (labels) return labels;
  }
  if (tag === 'IMG' || tag === 'AREA') return clean(el.getAttribute('alt') || el.getAttribute('title'));
  if (tag === 'INPUT') {
    var type = (el.getAttribute('type') || 'text').toLowerCase();
    if (type === 'button' || type === 'submit' || type === 'reset') return clean(el.value || type);
    if (type === 'image') return clean(el.getAttribute('alt') || 'Submit');
    return clean(el.getAttribute('placeholder') || el.getAttribute('title') || el.getAttribute('name'));
  }
  if (tag === 'TEXTAREA' || tag === 'SELECT')
    return clean(el.getAttribute('placeholder') || el.getAttribute('title') || el.getAttribute('name'));
  if (tag === 'IFRAME') return clean(el.getAttribute('title') || el.getAttribute('src'), 80);
  if (CONTENT_NAMED.indexOf(r) < 0) return clean(el.getAttribute('title'));
  var LEAF = ['paragraph', 'listitem', 'cell', 'columnheader', 'rowheader', 'status', 'alert', 'tooltip'];
  var text = clean(rendered(el) || el.textContent, LEAF.indexOf(r) >= 0 ? 300 : 100);
  if (text) return text;
  var inner = el.querySelector('img[alt],svg[aria-label],[aria-label],[title]');
  if (inner)
    return clean(inner.getAttribute('alt') || inner.getAttribute('aria-label') || inner.getAttribute('title')
                 || el.getAttribute('title'));
  return '';
}
// What the action reports call an element: its tag and the first of its
// aria-label, rendered text, value, placeholder and title that says anything.
// A password field is called by its label or name, never by what it holds.
// The outline names elements by their role instead (`name`).
function describe(el) {
  var secret = el.tagName === 'INPUT' && String(el.type).toLowerCase() === 'password';
  var sources = secret
    ? [el.getAttribute('aria-label'), labelsOf(el).map(rendered).join(' '), el.getAttribute('placeholder'),
       el.getAttribute('name'), el.getAttribute('title')]
    : [el.getAttribute('aria-label'), rendered(el), el.value, el.getAttribute('placeholder'),
       el.getAttribute('title')];
  var called = '';
  for (var i = 0; i < sources.length && !called; i++) called = clean(sources[i], 60);
  return el.tagName.toLowerCase() + (called ? ' "' + called + '"' : '');
}
function isFrame(w) {
  try { return !!w && w.window === w; } catch (e) { return false; }
}
// Runs `act`, which clicks something; when the click reached a link meant
// for a new window and the page let it through, loads the link in this tab
// in place of the window, which the engine would open only to be refused as
// a pop-up that no person asked for: the browser keeps every page in its
// tab. True when it loaded the link.
function followingNewWindowLinks(act) {
  var seen = null, path = [], taken = false;
  function look(e) {
    if (seen) return;
    seen = e;
    path = e.composedPath();
  }
  // Last in line: by then the page has had its say on the click.
  function take(e) {
    if (e !== seen || e.defaultPrevented || !newWindowLink(path)) return;
    e.preventDefault();
    taken = true;
  }
  window.addEventListener('click', look, true);
  window.addEventListener('click', take, false);
  try { act(); } finally {
    window.removeEventListener('click', look, true);
    window.removeEventListener('click', take, false);
  }
  if (!seen) return false;
  var link = newWindowLink(path);
  // Prevented by the page, not by this script's own listener.
  if (!link || (seen.defaultPrevented && !taken)) return false;
  location.assign(link.href);
  return true;
}
// The link on the click's path meant for a new window, if any.
function newWindowLink(path) {
  for (var i = 0; i < path.length; i++) {
    var node = path[i];
    if (node.nodeType !== 1 || (node.tagName !== 'A' && node.tagName !== 'AREA') || !node.hasAttribute('href'))
      continue;
    var base = document.querySelector('base[target]');
    var named = (node.hasAttribute('target') ? node.getAttribute('target') : base ? base.getAttribute('target') : '')
      .trim();
    var target = named.toLowerCase();
    var here = target === '' || target === '_self' || target === '_parent' || target === '_top';
    if (here || (target !== '_blank' && isFrame(window.frames[named])) || !node.href) return null;
    return node;
  }
  return null;
}
function sleep(ms) {
  return new Promise(function (resolve) { setTimeout(resolve, ms); });
}
