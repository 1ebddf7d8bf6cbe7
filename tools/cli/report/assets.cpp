/*
** assets.cpp - the style sheet and the script that every page of
** `zeldb report` and `zeldb diff --format html` carries inline.
**
** The pages fetch nothing: the fonts are named, not loaded (the DejaVu
** families, with the generic families behind them), and the pages' content
** security policy forbids every load.  The script only filters the key
** index, opens the folded parts that a link points into, and unfolds
** everything for printing; the page reads the same without it.  Its hash
** names it in the pages' policy: a change to the script needs the new
** hash below (the report tests compute it and say so).
*/
#include "tools/cli/report/report.h"

namespace zel::cli {

// The page layout is a two-column grid: a 17rem contents column and a main column. The main
// column's minmax(0, 1fr) lets it shrink below its content, so wide tables and pre blocks scroll
// inside themselves and do not widen the page. Below 900px the grid becomes one block and the
// before/after sides stack. For print, the contents column and the filter box are hidden. Sticky
// table heads go static, and the details::details-content rule shows folded content even where the
// script's beforeprint does not run. The tr:target rule uses !important so it overrides the
// striping of even rows.
const char* const kPageStyle = R"CSS(
:root {
  --ink: #1d232b; --muted: #5b6573; --line: #d9dee5; --soft: #f4f6f9;
  --accent: #1f5fa8; --accent-soft: #e7f0fb; --mark: #ffe27a;
  --removed: #fbe9e9; --added: #e8f6ea; --warn: #8a4b00;
  --sans: "DejaVu Sans", sans-serif; --mono: "DejaVu Sans Mono", monospace;
}
* { box-sizing: border-box; }
html { scroll-padding-top: 1rem; }
body { margin: 0; font: 15px/1.5 var(--sans); color: var(--ink); background: #fff; }
a { color: var(--accent); text-decoration: none; }
a:hover { text-decoration: underline; }
code, pre, .mono { font-family: var(--mono); font-size: 13px; }
h1 { font-size: 26px; margin: 0 0 .25rem; line-height: 1.25; }
h2 { font-size: 20px; margin: 0 0 .5rem; line-height: 1.3; }
h3 { font-size: 15px; margin: 1.25rem 0 .4rem; color: var(--muted);
     text-transform: uppercase; letter-spacing: .04em; }
p { margin: .4rem 0; }
mark { background: var(--mark); color: inherit; padding: 0 1px; border-radius: 2px; }

.layout { display: grid; grid-template-columns: 17rem minmax(0, 1fr); min-height: 100vh; }
nav.toc { position: sticky; top: 0; align-self: start; height: 100vh; overflow-y: auto;
          background: var(--soft); border-right: 1px solid var(--line); padding: 1rem .75rem;
          font-size: 13.5px; }
nav.toc .brand { font-weight: bold; font-size: 15px; margin-bottom: .75rem; }
nav.toc ul { list-style: none; margin: 0; padding: 0; }
nav.toc li a { display: block; padding: 1px .4rem; border-radius: 4px; color: var(--ink);
               overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
nav.toc li a:hover { background: var(--accent-soft); text-decoration: none; }
nav.toc .navgroup { margin: .8rem 0 .2rem; font-size: 11.5px; color: var(--muted);
                 text-transform: uppercase; letter-spacing: .05em; }
nav.toc code { font-size: 11.5px; color: var(--muted); }
main { padding: 1.5rem 2.25rem 4rem; max-width: 78rem; }
header.page { border-bottom: 2px solid var(--ink); padding-bottom: .75rem; margin-bottom: 1rem; }
header.page .sub { color: var(--muted); }
.summary-line { font-family: var(--mono); font-size: 13.5px; background: var(--soft);
                border: 1px solid var(--line); border-radius: 6px; padding: .6rem .8rem;
                white-space: pre-wrap; word-break: break-word; }

.cards { display: flex; flex-wrap: wrap; gap: .6rem; margin: .75rem 0 1rem; }
.card { border: 1px solid var(--line); border-radius: 8px; padding: .45rem .9rem; min-width: 7.5rem; }
.card .n { font-size: 22px; font-weight: bold; }
.card .l { font-size: 12.5px; color: var(--muted); }

table { border-collapse: collapse; margin: .4rem 0 .8rem; font-size: 13.5px; }
th, td { border-bottom: 1px solid var(--line); padding: .25rem .6rem; text-align: left;
         vertical-align: top; }
th { background: var(--soft); font-weight: bold; position: sticky; top: 0; z-index: 1; }
tbody tr:nth-child(even) td { background: #fafbfc; }
tr:target td { background: var(--accent-soft) !important; outline: none; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
td.answer { font-family: var(--mono); font-size: 13px; }
td.none { color: var(--muted); font-style: italic; }
.nowrap { white-space: nowrap; }
.wide { overflow-x: auto; max-width: 100%; }

section.part { margin: 2rem 0; }
section.key { border-top: 1px solid var(--line); padding-top: 1.25rem; margin-top: 2rem; }
section.key:target { border-top: 3px solid var(--accent); }
.keyhead { display: flex; flex-wrap: wrap; align-items: baseline; gap: .6rem; }
.keyhead a.self { color: var(--ink); }
.badge { display: inline-block; font-size: 12px; padding: 0 .45rem; border-radius: 9px;
         background: var(--accent-soft); color: var(--accent); font-family: var(--mono); }
.badge.added { background: var(--added); color: #1b6b2a; }
.badge.removed { background: var(--removed); color: #9b1c1c; }
.desc { font-size: 15px; }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: .1rem 1rem; margin: .5rem 0;
           font-size: 13.5px; }
dl.facts dt { color: var(--muted); }
dl.facts dd { margin: 0; }
.note { color: var(--muted); font-size: 13.5px; }
.warn { color: var(--warn); background: #fff6e5; border: 1px solid #f0d8a8; border-radius: 6px;
        padding: .4rem .7rem; font-size: 13.5px; }

details { margin: .3rem 0 .8rem; }
details > summary { cursor: pointer; color: var(--accent); font-size: 13.5px; }
details[open] > summary { margin-bottom: .3rem; }
pre { background: var(--soft); border: 1px solid var(--line); border-radius: 6px;
      padding: .5rem .7rem; overflow-x: auto; line-height: 1.4; margin: .3rem 0 .8rem; }
pre.hex .off { color: var(--muted); }
pre.hex .chars { color: #334; }

figure.tree { margin: .5rem 0 1rem; border: 1px solid var(--line); border-radius: 8px;
              padding: .5rem; overflow-x: auto; background: #fff; }
figure.tree svg { display: block; height: auto; }
figure.tree svg text { font-family: "DejaVu Sans", sans-serif; }
figure.tree figcaption { font-size: 12.5px; color: var(--muted); margin-bottom: .3rem; }

.search { margin: .5rem 0; display: flex; gap: .75rem; align-items: center; }
.search input { font: inherit; padding: .35rem .6rem; width: 24rem; max-width: 100%;
                border: 1px solid #b8c0cc; border-radius: 6px; }
.search .count { color: var(--muted); font-size: 13px; }

.values { display: grid; gap: .5rem; }
.value-block { border-left: 3px solid var(--line); padding-left: .7rem; }
.value-block:target { border-left-color: var(--accent); }
.side { display: grid; grid-template-columns: 1fr 1fr; gap: .75rem; }
.side > div { min-width: 0; }
.side .a { background: var(--removed); border-radius: 6px; padding: .3rem .6rem; }
.side .b { background: var(--added); border-radius: 6px; padding: .3rem .6rem; }
.side .lbl { font-size: 12px; color: var(--muted); }
.group { border: 1px solid var(--line); border-radius: 8px; padding: .6rem .9rem; margin: .6rem 0; }
footer { margin-top: 3rem; color: var(--muted); font-size: 12.5px; }

@media (max-width: 900px) {
  .layout { display: block; }
  nav.toc { position: static; height: auto; max-height: 40vh; border-right: 0;
            border-bottom: 1px solid var(--line); }
  main { padding: 1rem; }
  .side { grid-template-columns: 1fr; }
}
@media print {
  body { font-size: 11pt; }
  .layout { display: block; }
  nav.toc, .search { display: none; }
  main { padding: 0; max-width: none; }
  th { position: static; }
  a { color: inherit; }
  figure.tree { max-height: none; overflow: visible; border: 0; }
  figure.tree svg { max-width: 100%; }
  section.key { break-before: auto; }
  .keyhead, h3, tr, .value-block, .group { break-inside: avoid; }
  details::details-content { content-visibility: visible; display: block; }
}
)CSS";

// The filter needs key-filter-count and key-filter-box to exist whenever key-filter does, since it
// uses both without a check. It lowercases each index row's text once, at load. The typed words,
// split on whitespace, must all occur as substrings of a row for the row to stay; for example,
// "net 12" keeps only rows holding both. The same hidden state goes to the nav item that has the
// row's data-key. The box is made visible only here. The reveal step runs at load and on every
// hashchange, and it opens every enclosing details before it scrolls. The print handlers reopen
// only the details that were closed, then close those again, which keeps the reader's own open
// state.
const char* const kPageScript = R"JS(
(function () {
  "use strict";
  var input = document.getElementById("key-filter");
  if (input) {
    var rows = Array.prototype.slice.call(document.querySelectorAll("#key-index tbody tr"));
    var links = {};
    Array.prototype.forEach.call(document.querySelectorAll("nav.toc li[data-key]"), function (li) {
      links[li.getAttribute("data-key")] = li;
    });
    var texts = rows.map(function (r) { return r.textContent.toLowerCase(); });
    var count = document.getElementById("key-filter-count");
    var filter = function () {
      var words = input.value.toLowerCase().split(/\s+/).filter(function (w) { return w; });
      var shown = 0;
      rows.forEach(function (row, i) {
        var ok = words.every(function (w) { return texts[i].indexOf(w) >= 0; });
        row.hidden = !ok;
        var li = links[row.getAttribute("data-key")];
        if (li) li.hidden = !ok;
        if (ok) shown++;
      });
      count.textContent = words.length ? shown + " of " + rows.length + " keys" : rows.length + " keys";
    };
    input.addEventListener("input", filter);
    document.getElementById("key-filter-box").hidden = false;
    filter();
  }
  var reveal = function () {
    var id = location.hash.slice(1);
    try { id = decodeURIComponent(id); } catch (e) { /* a malformed fragment: taken as it is */ }
    var el = id && document.getElementById(id);
    if (!el) return;
    for (var p = el.parentElement; p; p = p.parentElement)
      if (p.tagName === "DETAILS") p.open = true;
    el.scrollIntoView();
  };
  window.addEventListener("hashchange", reveal);
  reveal();
  var closed = [];
  window.addEventListener("beforeprint", function () {
    closed = Array.prototype.filter.call(document.querySelectorAll("details"), function (d) {
      return !d.open;
    });
    closed.forEach(function (d) { d.open = true; });
  });
  window.addEventListener("afterprint", function () {
    closed.forEach(function (d) { d.open = false; });
  });
})();
)JS";

// CSP compares this digest against the exact text of the inline script. A change of whitespace
// alone, inside the raw string or in the newlines at its two ends, needs a new value as well.
const char* const kPageScriptHash = "sha256-z+6QNT9x/tqP4nP5pJPm1HRg86P+oagKS+Iqo1vC5a4=";

} // namespace zel::cli
