// Scrolls an element into view, or the page or an element by an amount.
var el = find(ref, selector);
if (el && dx === 0 && dy === 0) {
  el.scrollIntoView({block: 'center', inline: 'nearest', behavior: 'instant'});
  return 'Scrolled ' + describe(el) + ' into view. Page is at ' + Math.round(window.scrollY) + '.';
}
var target = el || document.scrollingElement || document.documentElement;
target.scrollBy({left: dx, top: dy, behavior: 'instant'});
await sleep(50);
var position;
if (el) {
  position = describe(el) + ' is at ' + Math.round(el.scrollTop) + ' of ' + (el.scrollHeight - el.clientHeight);
} else {
  var page = document.scrollingElement || document.documentElement;
  position = 'Page is at ' + Math.round(window.scrollY) + ' of ' + Math.max(0, page.scrollHeight - window.innerHeight);
}
return 'Scrolled by ' + dx + ', ' + dy + '. ' + position + '.';
