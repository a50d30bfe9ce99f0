// Whether the text or element waited for is there (or, with gone, is not).
var present = true;
if (text) present = ((document.body && document.body.innerText) || '').indexOf(text) >= 0;
if (present && selector) {
  var el = deep(document, selector);
  present = !!el && shown(el, false);
}
return gone ? !present : present;
