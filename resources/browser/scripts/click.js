// Clicks an element the way a pointer would.
var el = find(ref, selector);
if (!el) throw new Error('Pass a ref from snapshot or a CSS selector.');
el.scrollIntoView({block: 'center', inline: 'center', behavior: 'instant'});
var box = el.getBoundingClientRect();
var x = box.left + box.width / 2, y = box.top + box.height / 2;
function fields(extra) {
  var f = {bubbles: true, cancelable: true, composed: true, clientX: x, clientY: y, screenX: x, screenY: y,
           view: window, button: 0};
  for (var k in extra) f[k] = extra[k];
  return f;
}
function pointerFields(extra) {
  var f = fields(extra);
  f.pointerId = 1; f.pointerType = 'mouse'; f.isPrimary = true;
  return f;
}
// Inside a shadow tree the document names only its host: ask the tree.
var root = el.getRootNode();
var hit = (typeof root.elementFromPoint === 'function' ? root : document).elementFromPoint(x, y);
var inside = hit && (hit === el || el.contains(hit));
var target = inside ? hit : el;
target.dispatchEvent(new PointerEvent('pointerover', pointerFields()));
target.dispatchEvent(new PointerEvent('pointerenter', pointerFields()));
target.dispatchEvent(new MouseEvent('mouseover', fields()));
target.dispatchEvent(new MouseEvent('mouseenter', fields()));
target.dispatchEvent(new PointerEvent('pointerdown', pointerFields({buttons: 1})));
target.dispatchEvent(new MouseEvent('mousedown', fields({buttons: 1})));
if (typeof el.focus === 'function') el.focus({preventScroll: true});
target.dispatchEvent(new PointerEvent('pointerup', pointerFields()));
target.dispatchEvent(new MouseEvent('mouseup', fields()));
// An SVG shape has no click() of its own: the element takes the click then.
var clicked = typeof target.click === 'function' ? target : el;
var followed = followingNewWindowLinks(function () { clicked.click(); });
if (double) {
  if (!followed) clicked.click();
  target.dispatchEvent(new MouseEvent('dblclick', fields({detail: 2})));
}
var note = '';
if (hit && !inside && !hit.contains(el)) note = ' (note: ' + describe(hit) + ' was on top of it)';
else if (followed) note = ' (it opens a new window; loaded it in this tab)';
return 'Clicked ' + describe(el) + note;
