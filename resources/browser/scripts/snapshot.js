// Outlines the page (or one part of it) as text; refs mark what can be acted on.
// Nothing of it stays on the page but the refs and their counter.
if (typeof window.__kestroRefs !== 'number') window.__kestroRefs = 0;
var SKIPPED = ['SCRIPT', 'STYLE', 'NOSCRIPT', 'TEMPLATE', 'HEAD', 'META', 'LINK', 'BR', 'WBR'];
var LEAF_TEXT = ['paragraph', 'listitem', 'cell', 'columnheader', 'rowheader', 'status', 'alert', 'tooltip'];
var REFD = INTERACTIVE.concat(['heading', 'img', 'dialog', 'form', 'iframe', 'alert']);
var VALUED = ['textbox', 'searchbox', 'spinbutton', 'slider', 'combobox'];
var ACTIONABLE = 'a[href],button,input,select,textarea,summary,[role=button],[role=link],[role=tab],' +
  '[role=menuitem],[role=checkbox],[role=switch],[contenteditable=""],[contenteditable=true],[onclick],[tabindex]';
var NODE_LIMIT = 20000;
// The nodes under `node` as shown: its open shadow root's, a slot's assigned
// nodes, else its own children. Null stands for walking the siblings from
// `node.firstChild`, which copies nothing.
function assigned(node) {
  if (node.shadowRoot || node.tagName !== 'SLOT') return null;
  var nodes = node.assignedNodes({flatten: true});
  return nodes.length ? nodes : null;
}
function shortLink(href) {
  if (/^[#\/?.]/.test(href)) return href;
  try {
    var url = new URL(href, location.href);
    if (url.origin !== 'null' && url.origin === location.origin) return url.pathname + url.search + url.hash;
    return url.href;
  } catch (e) {
    return href;
  }
}
function quoted(text) { return ' value="' + text + '"'; }
function entryText(el, r, actionable, called) {
  var text = r;
  var level = el.getAttribute('aria-level');
  if (r === 'heading' && level !== null) text += ' [level=' + level + ']';
  else if (/^H[1-6]$/.test(el.tagName)) text += ' [level=' + el.tagName.charAt(1) + ']';
  if (called) text += (LEAF_TEXT.indexOf(r) >= 0 && !actionable) ? ': ' + called : ' "' + called + '"';
  if (REFD.indexOf(r) >= 0) {
    var given = el.getAttribute('data-kestro-ref');
    if (!given) el.setAttribute('data-kestro-ref', given = 'e' + (++window.__kestroRefs));
    text += ' [ref=' + given + ']';
  }
  if ('value' in el && VALUED.indexOf(r) >= 0 && el.tagName !== 'BUTTON') {
    var value;
    if (el.tagName === 'SELECT') value = el.selectedOptions && el.selectedOptions[0] ? el.selectedOptions[0].text : '';
    else if (el.type === 'password') value = '\u2022'.repeat(String(el.value).length);
    else value = el.value;
    value = clean(value, 200);
    if (value) text += quoted(value);
  } else if (r === 'textbox' && el.isContentEditable) {
    var shownText = clean(rendered(el), 200);
    if (shownText) text += quoted(shownText);
  }
  if (el.checked === true || el.getAttribute('aria-checked') === 'true') text += ' [checked]';
  if (el.disabled === true || el.getAttribute('aria-disabled') === 'true') text += ' [disabled]';
  if (el.required === true) text += ' [required]';
  var expanded = el.getAttribute('aria-expanded');
  if (expanded) text += ' [expanded=' + expanded + ']';
  if (el.getAttribute('aria-selected') === 'true' || el.selected === true) text += ' [selected]';
  if (el === document.activeElement) text += ' [focused]';
  var href = el.getAttribute('href');
  if (r === 'link' && href) text += ' -> ' + clean(shortLink(href), 120);
  if (el.tagName === 'SELECT') {
    var options = Array.prototype.slice.call(el.options);
    var listed = options.slice(0, 12).map(function (o) { return clean(o.text, 40); }).join(' | ');
    if (options.length > 12) listed += ' | \u2026 ' + (options.length - 12) + ' more';
    text += ' options: ' + listed;
  }
  return text;
}
function outline(ref, selector, maxChars) {
  var scope = find(ref, selector) || document.body || document.documentElement;
  var entries = [];
  var counted = 0, stopped = false;

  function walk(node, depth) {
    var list = assigned(node), i = 0;
    var child = list ? list[0] : node.shadowRoot ? node.shadowRoot.firstChild : node.firstChild;
    for (; child && !stopped; child = list ? list[++i] : child.nextSibling) {
      if (++counted > NODE_LIMIT) { stopped = true; return; }
      if (child.nodeType === 3) {
        var text = clean(child.textContent, 300);
        if (!text) continue;
        var last = entries[entries.length - 1];
        if (last && last.priority === 2 && last.depth === depth && last.text.length < 400) last.text += ' ' + text;
        else entries.push({depth: depth, text: 'text: ' + text, priority: 2});
        continue;
      }
      if (child.nodeType !== 1) continue;
      if (SKIPPED.indexOf(child.tagName) >= 0 || child.getAttribute('aria-hidden') === 'true') continue;
      var style = getComputedStyle(child);
      if (!visible(child, style)) continue;
      var r = role(child, style);
      if (!r) { walk(child, depth); continue; }
      var actionable = !!child.querySelector(ACTIONABLE);
      var leafText = LEAF_TEXT.indexOf(r) >= 0;
      var called = name(child, r);
      if (leafText && !actionable && !child.querySelector('img,svg,input,select,textarea') && !called)
        continue;
      var interactive = INTERACTIVE.indexOf(r) >= 0;
      entries.push({depth: depth, text: entryText(child, r, actionable, called), priority: interactive ? 0 : 1});
      var leaf = child.tagName === 'SELECT' || child.tagName === 'TEXTAREA' || child.tagName === 'INPUT' ||
        r === 'img' || ((interactive || r === 'heading' || leafText) && !actionable);
      if (!leaf) walk(child, depth + 1);
    }
  }
  // A document that has no root yet (a page being loaded) has nothing to show.
  if (scope) withLabels(function () { walk(scope, 0); });

  function line(entry) { return '  '.repeat(entry.depth) + '- ' + entry.text + '\n'; }
  var used = 0, dropped = 0, cut = 0;
  entries.forEach(function (entry) { if (entry.priority < 2) used += line(entry).length; });
  var kept = entries.filter(function (entry) {
    if (entry.priority < 2) return true;
    var length = line(entry).length;
    if (used + length > maxChars) { dropped++; return false; }
    used += length;
    return true;
  });
  var outline = '';
  kept.forEach(function (entry) {
    var rendering = line(entry);
    if (outline.length + rendering.length > maxChars) cut++;
    else outline += rendering;
  });

  var scroller = document.scrollingElement || document.documentElement;
  var result = 'Page: ' + document.title + '\nURL: ' + location.href + '\n' +
    'Viewport ' + window.innerWidth + '\u00d7' + window.innerHeight + ', scrolled to ' + Math.round(window.scrollY) +
    ' of ' + Math.max(0, (scroller ? scroller.scrollHeight : 0) - window.innerHeight) + '\n';
  if (scope !== document.body && scope !== document.documentElement) result += 'Showing ' + describe(scope) + ' only\n';
  result += '\n' + (outline || '(nothing visible)\n');
  if (dropped + cut > 0)
    result += '\n\u2026 ' + (dropped + cut) + ' more lines left out to stay under ' + maxChars +
      ' characters. Pass a ref or selector to see one part in full, or raise maxChars.';
  if (stopped) result += '\n\u2026 page is very large; stopped after ' + NODE_LIMIT + ' nodes.';
  return result;
}
return outline(ref, selector, maxChars);
