// The trace as one self-contained HTML page.
#include "trace_html.h"

#include <stdio.h>

#include <algorithm>

#include "command.h"

namespace pdvkit_cli {
namespace {

// The page's style: colour is never the only cue; retries and faults carry a label and a shape.
const char kStyle[] = R"CSS(
body{font:14px/1.4 sans-serif;margin:0 1em 2em;color:#111;background:#fff}
h1{font-size:1.3em}h2{font-size:1.1em;margin-top:1.5em}
#controls button,#controls label{margin-right:.5em}
#timeline{position:relative;border:1px solid #888;overflow:hidden;cursor:grab;user-select:none;margin:.5em 0}
#timeline:focus{outline:3px solid #1565c0}
#timeline svg{display:block}
.lane-label{font-size:11px;fill:#333}
.tick line{stroke:#ccc}.tick text{font-size:10px;fill:#444}
.box{stroke:#0d47a1;stroke-width:1;fill:#90caf9}
.box.pad{fill:#c5e1a5;stroke:#33691e}
.box.retry{fill:#ffe082;stroke:#e65100;stroke-dasharray:3 2}
.box.bad{fill:#ef9a9a;stroke:#b71c1c;stroke-width:2}
.box:focus,.span:focus{outline:none;stroke:#000;stroke-width:3}
.mark{font:bold 11px monospace}
.mark.ack{fill:#1b5e20}.mark.nak{fill:#b71c1c}
.mark.flag{fill:#4a148c}
.span{fill:#e0e0e0;stroke:#616161}
.span.retried{fill:#fff3e0;stroke:#e65100;stroke-dasharray:4 2}
.span.failed{fill:url(#hatch);stroke:#b71c1c;stroke-width:2}
.span-label{font-size:10px;fill:#000;pointer-events:none}
.dens{fill:#9e9e9e}.dens.bad{fill:#c62828}
.fault-mark{fill:#b71c1c}
#info{min-height:2.8em;font-family:monospace;white-space:pre-wrap;background:#f5f5f5;padding:.3em}
table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:2px 6px;text-align:left}
#list tr.exchange{cursor:pointer}#list tr.exchange:hover,#list tr.exchange:focus{background:#e3f2fd}
#list tr.current{outline:2px solid #1565c0}
#list.failures-only tr.exchange:not(.failed){display:none}
tr.exchange.failed td.status::before{content:"\2716  "}
.fault{display:inline-block;border:1px solid #b71c1c;color:#b71c1c;border-radius:3px;padding:0 3px;margin-right:2px;font-size:12px}
.fault::before{content:"\25B2 "}
)CSS";

// The timeline: only what is in view is drawn, as SVG; when too much is in view, each lane is drawn
// as a density of what it holds.
const char kScript[] = R"JS(
(function () {
  'use strict';
  var D = JSON.parse(document.getElementById('trace-data').textContent);
  var tl = document.getElementById('timeline');
  var info = document.getElementById('info');
  var NS = 'http://www.w3.org/2000/svg';
  var LANE = 22, HEAD = 22, GAP = 10, PORT_H = 3 * LANE + GAP, LABEL_W = 150;
  var MAX_DRAWN = 2500;
  var total = Math.max(D.end, 10);
  var from = 0, to = total;
  var it = D.items, ex = D.exchanges;
  var maxDur = 0;
  for (var i = 0; i < it.d.length; i++) if (it.d[i] > maxDur) maxDur = it.d[i];
  var order = [];
  for (i = 0; i < ex.s.length; i++) order.push(i);
  order.sort(function (a, b) { return ex.s[a] - ex.s[b]; });
  var starts = order.map(function (k) { return ex.s[k]; });
  var maxEx = 0;
  for (i = 0; i < ex.m.length; i++) if (ex.m[i] > maxEx) maxEx = ex.m[i];
  var failures = order.filter(function (k) { return D.failed[ex.st[k]]; });
  var height = HEAD + D.ports.length * PORT_H;
  var svg = document.createElementNS(NS, 'svg');
  svg.setAttribute('height', height);
  tl.appendChild(svg);

  function esc(s) {
    return String(s).replace(/[&<>"]/g, function (c) {
      return {'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'}[c];
    });
  }
  function lower(arr, v) {
    var lo = 0, hi = arr.length;
    while (lo < hi) { var m = (lo + hi) >> 1; if (arr[m] < v) lo = m + 1; else hi = m; }
    return lo;
  }
  function clock(t) {
    return new Date(D.originLocal + t).toISOString().slice(11, 23);
  }
  function laneY(port, lane) { return HEAD + port * PORT_H + lane * LANE; }

  function draw() {
    var w = Math.max(tl.clientWidth, 200);
    var plot = w - LABEL_W;
    svg.setAttribute('width', w);
    var scale = plot / (to - from);
    function X(t) { return LABEL_W + (t - from) * scale; }
    var out = ['<defs><pattern id="hatch" width="6" height="6" patternUnits="userSpaceOnUse" ' +
               'patternTransform="rotate(45)"><rect width="6" height="6" fill="#ffcdd2"/>' +
               '<line x1="0" y1="0" x2="0" y2="6" stroke="#b71c1c" stroke-width="2"/></pattern></defs>'];
    // The axis.
    var span = to - from, step = 1;
    while (span / step > 10) {
      step *= (String(step)[0] === '2') ? 2.5 : 2;
    }
    for (var t = Math.ceil(from / step) * step; t <= to; t += step) {
      var x = X(t);
      out.push('<g class="tick"><line x1="' + x + '" x2="' + x + '" y1="12" y2="' + height +
               '"/><text x="' + (x + 2) + '" y="10">' + clock(t) + '</text></g>');
    }
    for (var p = 0; p < D.ports.length; p++) {
      out.push('<text class="lane-label" x="2" y="' + (laneY(p, 0) + 14) + '">' +
               esc(D.ports[p].slice(0, 24)) + '</text>');
      out.push('<text class="lane-label" x="2" y="' + (laneY(p, 1) + 14) + '">host</text>');
      out.push('<text class="lane-label" x="2" y="' + (laneY(p, 2) + 14) + '">pad</text>');
    }
    // Exchanges: spans in the first lane of their port.
    var a = lower(starts, from - maxEx), b = lower(starts, to);
    var k, e;
    if (b - a > MAX_DRAWN) {
      out.push(density(a, b, function (j) { var q = order[j]; return [ex.s[q], ex.p[q], 0,
        D.failed[ex.st[q]]]; }, X));
    } else {
      for (k = a; k < b; k++) {
        e = order[k];
        if (ex.s[e] + ex.m[e] < from) continue;
        var x0 = Math.max(X(ex.s[e]), LABEL_W), x1 = Math.min(X(ex.s[e] + ex.m[e]), w);
        var bad = D.failed[ex.st[e]], retried = ex.a[e] > 1;
        var label = (bad ? '\u2716 ' : '') + (retried ? '\u21bb' + ex.a[e] + ' ' : '') +
                    ex.c[e] + ' ' + D.statuses[ex.st[e]] + ' ' + ex.m[e] + ' ms';
        var y = laneY(ex.p[e], 0) + 2;
        out.push('<g><rect class="span' + (bad ? ' failed' : retried ? ' retried' : '') +
                 '" tabindex="0" data-e="' + e + '" x="' + x0 + '" y="' + y + '" width="' +
                 Math.max(x1 - x0, 2) + '" height="' + (LANE - 4) + '"><title>' + esc(label) +
                 '</title></rect>');
        if (x1 - x0 > 60) {
          out.push('<text class="span-label" x="' + (x0 + 3) + '" y="' + (y + 13) + '">' +
                   esc(label) + '</text>');
        }
        out.push('</g>');
      }
    }
    // The units on the line.
    a = lower(it.t, from - maxDur); b = lower(it.t, to);
    if (b - a > MAX_DRAWN) {
      out.push(density(a, b, function (j) { return [it.t[j], it.p[j], it.h[j] ? 1 : 2,
        it.f[j] !== '']; }, X));
    } else {
      for (k = a; k < b; k++) out.push(unit(k, X, scale));
    }
    svg.innerHTML = out.join('');
    tl.setAttribute('data-from-ms', Math.round(from));
    tl.setAttribute('data-to-ms', Math.round(to));
  }

  function density(a, b, at, X) {
    var cols = {}, out = [];
    for (var j = a; j < b; j++) {
      var v = at(j), key = v[1] + ':' + v[2] + ':' + Math.floor(X(v[0]) / 3);
      var c = cols[key] || (cols[key] = {n: 0, bad: 0, x: Math.floor(X(v[0]) / 3) * 3,
                                          y: laneY(v[1], v[2])});
      c.n++; if (v[3]) c.bad++;
    }
    for (var key in cols) {
      var c = cols[key];
      if (c.x < LABEL_W) continue;
      var h = Math.min(LANE - 4, 4 + Math.log(c.n + 1) * 3);
      out.push('<rect class="dens' + (c.bad ? ' bad' : '') + '" x="' + c.x + '" y="' +
               (c.y + LANE - 2 - h) + '" width="3" height="' + h + '"/>');
      if (c.bad) out.push('<path class="fault-mark" d="M' + c.x + ' ' + (c.y + 6) + 'l2 -5l2 5z"/>');
    }
    return out.join('');
  }

  function unit(k, X, scale) {
    var lane = it.h[k] ? 1 : 2, y = laneY(it.p[k], lane) + 3, x = X(it.t[k]);
    var type = it.y[k], fault = it.f[k];
    var title = esc((it.h[k] ? 'host > pad  ' : 'pad > host  ') + it.x[k] +
                    (it.hx[k] ? '\n' + it.hx[k] : '') + (fault ? '\nfault: ' + fault : '') +
                    (it.r[k] ? '\nretry' : ''));
    var attrs = ' tabindex="0" data-i="' + k + '"';
    if (type === 'a' || type === 'n') {
      return '<text class="mark ' + (type === 'a' ? 'ack' : 'nak') + '"' + attrs + ' x="' + x +
             '" y="' + (y + 12) + '">' + (type === 'a' ? '\u2713A' : '\u2715N') + '<title>' +
             title + '</title></text>';
    }
    if (type === 'g' || type === 'O' || type === 'F' || type === 'C') {
      var sign = {g: '\u26a0 gone', O: '\u25b6 open', F: '\u2716 open failed', C: '\u25a0 close'}[type];
      return '<text class="mark flag' + (type === 'g' || type === 'F' ? ' nak' : '') + '"' +
             attrs + ' x="' + x + '" y="' + (laneY(it.p[k], 1) + 14) + '">' + sign + '<title>' +
             esc(it.x[k]) + '</title></text>';
    }
    var wdt = Math.max(it.d[k] * scale, 3);
    var cls = 'box ' + (it.h[k] ? 'host' : 'pad') + (fault ? ' bad' : it.r[k] ? ' retry' : '');
    var s = '<g><rect class="' + cls + '"' + attrs + ' x="' + x + '" y="' + y + '" width="' + wdt +
            '" height="' + (LANE - 6) + '"><title>' + title + '</title></rect>';
    var tag = fault ? '\u25b2' + fault : it.r[k] ? '\u21bb' : '';
    if (tag) s += '<text class="mark nak" x="' + (x + wdt + 1) + '" y="' + (y + 11) + '">' +
                  esc(tag) + '</text>';
    if (wdt > 40) s += '<text class="span-label" x="' + (x + 2) + '" y="' + (y + 11) + '">' +
                       esc(it.x[k].slice(0, Math.floor(wdt / 6))) + '</text>';
    return s + '</g>';
  }

  function setRange(f, t) {
    var width = Math.max(t - f, 5);
    if (width > total * 1.1) { f = 0; width = total; }
    f = Math.max(Math.min(f, total - width / 2), -width / 2);
    from = f; to = f + width;
    draw();
  }
  function zoom(factor, at) {
    if (at === undefined) at = (from + to) / 2;
    setRange(at - (at - from) * factor, at + (to - at) * factor);
  }
  function pan(fraction) { var d = (to - from) * fraction; setRange(from + d, to + d); }
  function centreOn(e) {
    var mid = ex.s[e] + ex.m[e] / 2, width = Math.max(ex.m[e] * 3, 2000);
    setRange(mid - width / 2, mid + width / 2);
    var row = document.querySelector('#list tr[data-e="' + e + '"]');
    var old = document.querySelector('#list tr.current');
    if (old) old.classList.remove('current');
    if (row) row.classList.add('current');
  }
  function nextFailure() {
    var mid = (from + to) / 2;
    for (var j = 0; j < failures.length; j++) {
      var e = failures[j];
      if (ex.s[e] + ex.m[e] / 2 > mid + 1) { centreOn(e); return; }
    }
    if (failures.length) centreOn(failures[0]);
  }

  tl.addEventListener('wheel', function (ev) {
    ev.preventDefault();
    var r = tl.getBoundingClientRect(), plot = r.width - LABEL_W;
    var at = from + (ev.clientX - r.left - LABEL_W) / plot * (to - from);
    zoom(ev.deltaY < 0 ? 0.8 : 1.25, at);
  }, {passive: false});
  var dragX = null;
  tl.addEventListener('mousedown', function (ev) { dragX = ev.clientX; });
  window.addEventListener('mouseup', function () { dragX = null; });
  window.addEventListener('mousemove', function (ev) {
    if (dragX === null) return;
    var plot = tl.clientWidth - LABEL_W, d = (dragX - ev.clientX) / plot * (to - from);
    dragX = ev.clientX;
    setRange(from + d, to + d);
  });
  tl.addEventListener('keydown', function (ev) {
    var keys = {'+': function () { zoom(0.8); }, '=': function () { zoom(0.8); },
                '-': function () { zoom(1.25); }, 'ArrowLeft': function () { pan(-0.2); },
                'ArrowRight': function () { pan(0.2); }, 'n': nextFailure,
                'Home': function () { setRange(0, total); }, '0': function () { setRange(0, total); }};
    if (keys[ev.key]) { ev.preventDefault(); keys[ev.key](); }
  });
  tl.addEventListener('focusin', function (ev) {
    var k = ev.target.getAttribute('data-i'), e = ev.target.getAttribute('data-e');
    if (k !== null) {
      info.textContent = (it.h[k] ? 'host > pad  ' : 'pad > host  ') + it.x[k] + '\n' + it.hx[k] +
                         (it.f[k] ? '\nfault: ' + it.f[k] : '');
    } else if (e !== null) {
      info.textContent = ex.c[e] + '  ' + D.statuses[ex.st[e]] + '  ' + ex.m[e] + ' ms  ' +
                         ex.a[e] + ' attempts';
    }
  });
  document.getElementById('zoom-in').onclick = function () { zoom(0.5); };
  document.getElementById('zoom-out').onclick = function () { zoom(2); };
  document.getElementById('whole').onclick = function () { setRange(0, total); };
  document.getElementById('next-failure').onclick = nextFailure;
  document.getElementById('failures-only').onchange = function (ev) {
    document.getElementById('list').classList.toggle('failures-only', ev.target.checked);
  };
  function pick(ev) {
    var row = ev.target.closest && ev.target.closest('#list tr.exchange');
    if (row && (ev.type === 'click' || ev.key === 'Enter')) centreOn(+row.getAttribute('data-e'));
  }
  document.addEventListener('click', pick);
  document.addEventListener('keydown', pick);
  window.addEventListener('resize', draw);
  draw();
  document.body.setAttribute('data-first-render-ms', performance.now().toFixed(1));
})();
)JS";

// Escapes in a single pass, so an ampersand already in the text is escaped once and an entity
// written in a trace shows up literally instead of being read as markup. The result fits element
// text and attribute values in double quotes; a single quote passes through unchanged, so an
// attribute built with this must not be delimited by single quotes. Bytes of 0x80 and above are
// copied as they are, which keeps UTF-8 sequences whole.
std::string html_text(const std::string &text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A JSON text that can sit inside a script element: no '<' to end it.
std::string script_safe(const std::string &json) {
  std::string out;
  // This is a lower bound: each replaced character grows from one byte to six, and the string then
  // extends itself as needed.
  out.reserve(json.size());
  for (const char c : json) {
    // In valid JSON this character can stand only inside a string, where the six-character escape
    // means the same thing. JSON.parse in the page therefore gives back the original text, while
    // the HTML parser, which looks for the closing tag before any script runs, never meets one in
    // the data.
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return out;
}

// Joins what the callback returns for each value, in the vector's order, with commas between. The
// callback must return finished JSON: nothing is quoted or escaped here, so numbers pass as digits
// and strings must arrive with their quotes. An empty vector gives an empty array, which the
// page's script handles as a list of length 0.
template <typename T, typename F>
std::string json_array(const std::vector<T> &values, F each) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += each(values[i]);
  }
  return out + "]";
}

// Writes the model by columns: one array for each field, where position k in every array of a
// group describes the same item or exchange. The keys are those the script in kScript reads, so a
// key changed here must change there too. The script searches the item times by halving, so the
// items must already be in ascending order of time, as the model builder adds them. The exchange
// positions also serve as the row numbers that exchange_rows writes.
std::string data_json(const TraceModel &model) {
  // The distinct statuses, in order of first appearance, so that each exchange can carry a small
  // number instead of the text. Exchanges with statuses ppOk, X, ppOk give the list ppOk, X and
  // the indexes 0, 1, 0.
  std::vector<std::string> statuses;
  for (const TraceExchange &e : model.exchanges) {
    if (std::find(statuses.begin(), statuses.end(), e.status) == statuses.end()) {
      statuses.push_back(e.status);
    }
  }
  // The search cannot miss, because the list was collected from these same exchanges; the distance
  // from the start is the index into both the statuses and the failed arrays.
  const auto status_index = [&](const TraceExchange &e) {
    return std::to_string(std::find(statuses.begin(), statuses.end(), e.status) - statuses.begin());
  };
  // The right edge of the timeline is the latest end of anything drawn. Both loops are needed, as
  // an exchange can outlast its last unit: an item at 500 lasting 8 reaches 508, an exchange at
  // 400 lasting 300 reaches 700, and the end is 700. With nothing to show it stays 0, and the
  // script then widens the view to 10 ms so that its scale does not divide by zero.
  int64_t end = 0;
  for (const TraceItem &i : model.items) end = std::max(end, i.at_ms + i.duration_ms);
  for (const TraceExchange &e : model.exchanges) end = std::max(end, e.start_ms + e.ms);
  // Text that comes from the trace, such as port names, statuses, unit texts and commands, goes
  // through this. Fields whose characters are known beforehand are put in quotes directly further
  // down.
  const auto text = [](const std::string &s) { return json_string(s, true); };
  const auto number = [](int64_t v) { return std::to_string(v); };
  const auto &items = model.items;
  const auto &ex = model.exchanges;
  std::string out = "{\"end\":" + std::to_string(end) +
                    ",\"originLocal\":" + std::to_string(model.origin_local_ms) + ",\"ports\":";
  // Items and exchanges refer to a port by its position in this list, so it must keep the order of
  // the model's ports.
  std::vector<std::string> ports;
  for (const PortSummary &p : model.ports) ports.push_back(p.name);
  out += json_array(ports, text) + ",\"statuses\":" + json_array(statuses, text);
  // Runs parallel to the statuses, so the script asks whether an exchange failed by looking up its
  // status index here. That keeps the rule in is_failure alone; the script has no status names of
  // its own to keep in step.
  out += ",\"failed\":" + json_array(statuses, [](const std::string &status) {
           return std::string(is_failure(status) ? "true" : "false");
         });
  // Times are milliseconds from the first line of the trace, not clock times. The script adds
  // originLocal to them when it labels the axis.
  out +=
      ",\"items\":{\"t\":" + json_array(items, [&](const TraceItem &i) { return number(i.at_ms); });
  out += ",\"d\":" + json_array(items, [&](const TraceItem &i) { return number(i.duration_ms); });
  out += ",\"p\":" + json_array(items, [&](const TraceItem &i) {
           return number(static_cast<int64_t>(i.port));
         });
  // Written as the numbers 1 and 0 because the script uses them directly as conditions: 1 puts the
  // unit on the host lane, 0 on the pad lane. The retry column below works the same way.
  out += ",\"h\":" + json_array(items, [&](const TraceItem &i) {
           return std::string(i.from_host ? "1" : "0");
         });
  out += ",\"r\":" +
         json_array(items, [&](const TraceItem &i) { return std::string(i.retry ? "1" : "0"); });
  // The type is one character chosen by the model builder, and none of those it assigns needs
  // escaping. The script picks the shape by it: a and n become marks, g, O, F and C become flags,
  // and whatever is left is drawn as a box as wide as its duration.
  out += ",\"y\":" + json_array(items, [&](const TraceItem &i) {
           return "\"" + std::string(1, i.type) + "\"";
         });
  // A fault is one of the names in kFaultKinds or nothing at all, so plain quotes are enough. A
  // fault name with a quote or a backslash in it would break the document here.
  out += ",\"f\":" + json_array(items, [&](const TraceItem &i) { return "\"" + i.fault + "\""; });
  out += ",\"x\":" + json_array(items, [&](const TraceItem &i) { return text(i.text); });
  // Holds only hex digits and spaces, as hex_text writes them, so it needs no escaping either.
  out += ",\"hx\":" + json_array(items, [&](const TraceItem &i) { return "\"" + i.hex + "\""; });
  out += "},\"exchanges\":{\"s\":" +
         json_array(ex, [&](const TraceExchange &e) { return number(e.start_ms); });
  out += ",\"m\":" + json_array(ex, [&](const TraceExchange &e) { return number(e.ms); });
  out += ",\"p\":" + json_array(ex, [&](const TraceExchange &e) {
           return number(static_cast<int64_t>(e.port));
         });
  out += ",\"a\":" + json_array(ex, [&](const TraceExchange &e) { return number(e.attempts); });
  // Passes the lookup itself as the callback, so this column holds indexes into the statuses and
  // not their names.
  out += ",\"st\":" + json_array(ex, status_index);
  out += ",\"c\":" + json_array(ex, [&](const TraceExchange &e) { return text(e.command); });
  // The escape runs once over the finished document, so it covers every text in it, whichever
  // column that came from. The two braces close the exchanges group and the whole object.
  return script_safe(out + "}}");
}

// Builds the table with a column for each port and a row for each measure. The header row starts
// with an empty cell, which stands above the row names. A model without ports still gives the row
// names, with no cells beside them.
std::string summary_table(const TraceModel &model) {
  std::string out = "<table id=\"summary\"><tr><th></th>";
  for (const PortSummary &p : model.ports) out += "<th>" + html_text(p.name) + "</th>";
  out += "</tr>";
  // Calls the cell function once for each port, in the same order as the header, so values line up
  // with their port. The cell's text is escaped here and must come unescaped. The row name is
  // inserted as it stands, so it has to be a literal free of markup characters.
  const auto row = [&](const char *name, const auto &cell) {
    out += "<tr><th>" + std::string(name) + "</th>";
    for (const PortSummary &p : model.ports) out += "<td>" + html_text(cell(p)) + "</td>";
    out += "</tr>";
  };
  // Serves both kinds of map in the summary, those keyed by a number of attempts and those keyed
  // by a name. Attempts 1 seen 40 times and 2 seen 3 times read as "1: 40, 2: 3". The entries come
  // in key order, which for numbers is numeric, so 10 follows 2.
  const auto counts = [](const auto &map) {
    std::string text;
    for (const auto &entry : map) {
      std::string key;
      // The choice has to be made at compile time: std::to_string does not accept a string key, so
      // that branch must be dropped for maps keyed by names. For an int key the plain assignment
      // would compile but store the character with that code instead of its digits.
      if constexpr (std::is_same<typename std::decay<decltype(entry.first)>::type, int>::value) {
        key = std::to_string(entry.first);
      } else {
        key = entry.first;
      }
      text += (text.empty() ? "" : ", ") + key + ": " + std::to_string(entry.second);
    }
    // An empty map would otherwise leave a blank cell. The faults row does not get here with an
    // empty map, since the builder enters every kind with a count of 0 for each port it meets.
    return text.empty() ? std::string("none") : text;
  };
  // The three figures come in the order that the row names of ack_ms and answer_ms announce, so a
  // change to one must be made to the other.
  const auto spread = [](const std::vector<int64_t> &values) {
    const Spread s = spread_of(values);
    return std::to_string(s.median) + " / " + std::to_string(s.p90) + " / " +
           std::to_string(s.max) + " ms";
  };
  row("exchanges", [](const PortSummary &p) { return std::to_string(p.exchanges); });
  // This row and the others that show a map capture by reference to reach the counts helper; row
  // calls them at once, so nothing outlives this function.
  row("statuses", [&](const PortSummary &p) { return counts(p.statuses); });
  row("attempts", [&](const PortSummary &p) { return counts(p.attempts); });
  row("answer attempts", [&](const PortSummary &p) { return counts(p.answer_attempts); });
  row("NAKs received / sent", [](const PortSummary &p) {
    return std::to_string(p.naks_received) + " / " + std::to_string(p.naks_sent);
  });
  row("faults", [&](const PortSummary &p) { return counts(p.faults); });
  row("ack_ms (median / p90 / max)", [&](const PortSummary &p) { return spread(p.ack_ms); });
  row("answer_ms (median / p90 / max)", [&](const PortSummary &p) { return spread(p.answer_ms); });
  row("opens", [](const PortSummary &p) { return std::to_string(p.opens); });
  row("failed opens", [&](const PortSummary &p) { return counts(p.failed_opens); });
  return out + "</table>";
}

// Writes one row for each exchange, in the model's order. The row number in data-e must be the
// position that the same exchange has in data_json: a click on the row passes it to the script,
// which looks up the start and length there to centre the timeline.
std::string exchange_rows(const TraceModel &model) {
  std::string out;
  // Only numbers and fixed text go through this buffer. The fixed part takes at most 95
  // characters, counting the failed class, which leaves 64 for the four numbers and one for the
  // terminator. Texts of open length, such as the status and the command, are appended to the
  // string instead.
  char head[160];
  for (size_t i = 0; i < model.exchanges.size(); ++i) {
    const TraceExchange &e = model.exchanges[i];
    // The failed class drives both the cross before the status and the "failures only" filter,
    // which hides the rows without it. An exchange that never got an end line does not count as a
    // failure, so the filter hides it as well. The casts are needed because int64_t is not long
    // long on every platform, and the format asks for long long.
    snprintf(head, sizeof head,
             "<tr class=\"exchange%s\" tabindex=\"0\" data-e=\"%zu\" data-start-ms=\"%lld\" "
             "data-ms=\"%lld\" data-attempts=\"%d\"",
             is_failure(e.status) ? " failed" : "", i, static_cast<long long>(e.start_ms),
             static_cast<long long>(e.ms), e.attempts);
    out += head;
    // The row's opening tag is still unfinished at this point; the status and port attributes
    // complete it before the first cell. Both sit in double quotes, which html_text escapes. The
    // cells must follow the order of the column heads that trace_html writes: start, port,
    // command, status, attempts, ms, faults.
    out += " data-status=\"" + html_text(e.status) + "\" data-port=\"" +
           html_text(model.ports[e.port].name) + "\"><td>" + html_text(e.start) + "</td><td>" +
           html_text(model.ports[e.port].name) + "</td><td>" + html_text(e.command) +
           "</td><td class=\"status\">" + html_text(e.status) + "</td><td>" +
           std::to_string(e.attempts) + "</td><td>" + std::to_string(e.ms) + "</td><td>";
    // A kind that occurred twice in the exchange gives two labels, in the order they were found.
    // The names come from the fixed set of kinds, so they go in unescaped.
    for (const std::string &f : e.faults) {
      out += "<span class=\"fault\" data-kind=\"";
      out += f;
      out += "\">";
      out += f;
      out += "</span>";
    }
    // The line break has no effect on the table; it puts each exchange on its own line of the page
    // source.
    out += "</td></tr>\n";
  }
  return out;
}

}  // namespace

// Puts the page together in an order the script depends on. It runs as soon as the parser reaches
// it, and it looks up the data element, the timeline, the info box and the buttons at once, so all
// of these must stand before it. The summary and the list can come after, because the script
// touches the list only when the user acts.
std::string trace_html(const TraceModel &model) {
  // Joined unescaped and escaped as a whole at both places of use, the title and the line under
  // the heading. Escaping here too would show the entities to the reader.
  std::string files;
  for (const std::string &f : model.files) files += (files.empty() ? "" : ", ") + f;
  // The content policy refuses every load except images from data URLs and allows style and script
  // only inline, which is how this page carries both. Moving either to a separate file would stop
  // it from working. The charset is declared first because the symbols in the text are written as
  // UTF-8 bytes.
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:\">\n"
      "<title>Line trace: " +
      html_text(files) + "</title>\n<style>" + kStyle +
      "</style></head>\n<body>\n"
      "<h1>Line trace</h1>\n<p>Files: " +
      html_text(files) + ". Unreadable lines: " + std::to_string(model.unreadable.size()) +
      ".</p>\n"
      "<div id=\"controls\"><button id=\"zoom-in\" type=\"button\">Zoom in (+)</button>"
      "<button id=\"zoom-out\" type=\"button\">Zoom out (\xe2\x88\x92)</button>"
      "<button id=\"whole\" type=\"button\">Whole trace (0)</button>"
      "<button id=\"next-failure\" type=\"button\">Jump to next failure (n)</button>"
      "<label><input id=\"failures-only\" type=\"checkbox\"> failures only</label></div>\n"
      "<div id=\"timeline\" tabindex=\"0\" aria-label=\"timeline: wheel or +/- to zoom, drag or "
      "arrows to pan, n for the next failure\" data-from-ms=\"0\" data-to-ms=\"0\"></div>\n"
      "<div id=\"info\" aria-live=\"polite\">Hover over or focus a unit for its text and hex. "
      "\xe2\x9c\x96 failed, \xe2\x86\xbb retried, \xe2\x96\xb2 fault, \xe2\x9c\x93"
      "A ACK, \xe2\x9c\x95N NAK.</div>\n"
      "<script type=\"application/json\" id=\"trace-data\">" +
      data_json(model) +
      "</script>\n"
      "<script>" +
      kScript +
      "</script>\n"
      "<h2>Summary</h2>\n" +
      summary_table(model) +
      "\n"
      "<h2>Exchanges</h2>\n<table "
      "id=\"list\"><thead><tr><th>start</th><th>port</th><th>command</th>"
      "<th>status</th><th>attempts</th><th>ms</th><th>faults</th></tr></thead><tbody>\n" +
      exchange_rows(model) + "</tbody></table>\n</body></html>\n";
  return page;
}

}  // namespace pdvkit_cli
