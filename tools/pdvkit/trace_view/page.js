// The trace page's timeline: only what is in view is drawn, as SVG; when too much is in view, each
// lane is drawn as a density of what it holds.
//
// The data (the element #trace-data, written by trace_html.cc) is one JSON object, its arrays by
// column so that 10,000 exchanges stay small. Its keys:
//   end          the last millisecond of the trace, from its first line
//   originLocal  the local time of the timeline's 0, in ms since 1970 on the trace's clock
//   ports        the port names; statuses the status names; failed, per status, whether it failed
//   items        the units and events, one index a unit:
//     t  start (ms)    d  duration on the line (ms)    p  port index    h  1 sent by the host
//     r  1 a retried copy    f  the fault kind it shows, or ""    x  its text    hx  its hex
//     y  its kind: f frame, a ACK, n NAK, o other bytes, g gone, O open, F failed open, C close
//   exchanges    one index an exchange:
//     s  start (ms)    m  duration (ms)    p  port index    a  attempts    st  status index
//     c  command
// trace_html.cc's data_json writes exactly these; a key added there is added here.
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
  // Each unit's next one on its port: a frame that it cuts is drawn no further than its start.
  var nextOnPort = new Array(it.t.length), lastOfPort = {};
  for (i = it.t.length - 1; i >= 0; i--) {
    nextOnPort[i] = lastOfPort[it.p[i]] === undefined ? -1 : lastOfPort[it.p[i]];
    lastOfPort[it.p[i]] = i;
  }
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
    declutter();
    tl.setAttribute('data-from-ms', Math.round(from));
    tl.setAttribute('data-to-ms', Math.round(to));
  }

  // Which labels give way when two would print over one another: the lane names and the axis
  // never; then what is drawn red (NAKs, faults, retries, the device's going, a failed open);
  // then the ACKs, opens and closes; then the texts inside boxes.
  function rank(t) {
    var c = t.getAttribute('class') || '';
    if (/lane-label/.test(c) || t.parentNode.getAttribute('class') === 'tick') return 0;
    if (/span-label/.test(c)) return 3;
    return /nak/.test(c) ? 1 : 2;
  }
  // Hides each label that is wider than the box it names, and each that meets one shown before
  // it, by rank and then from the left. Every label is measured before any is hidden, so that the
  // page is laid out once.
  function declutter() {
    var texts = svg.getElementsByTagName('text'), labels = [], j, r;
    for (j = 0; j < texts.length; j++) {
      r = texts[j].getBBox();
      var box = /span-label/.test(texts[j].getAttribute('class')) &&
                texts[j].previousElementSibling;
      labels.push({t: texts[j], rank: rank(texts[j]), x0: r.x, x1: r.x + r.width, y0: r.y,
                   y1: r.y + r.height, room: box ? box.getBBox().width : Infinity});
    }
    labels.sort(function (p, q) { return p.rank - q.rank || p.x0 - q.x0; });
    var shown = [];
    for (j = 0; j < labels.length; j++) {
      var l = labels[j], meets = l.x1 - l.x0 > l.room;
      for (var s = shown.length - 1; s >= 0 && !meets; s--) {
        var o = shown[s];
        meets = l.x0 < o.x1 && o.x0 < l.x1 && l.y0 < o.y1 && o.y0 < l.y1;
      }
      if (meets) l.t.setAttribute('display', 'none'); else shown.push(l);
    }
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
    var wdt = Math.max(it.d[k] * scale, 3), next = nextOnPort[k];
    if (next >= 0 && it.t[next] < it.t[k] + it.d[k]) {
      wdt = Math.max(Math.min(wdt, X(it.t[next]) - x), 0);
    }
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
  // From the whole trace (the opening view, or '0'), the first failure; else the next one after
  // the middle of the view.
  function nextFailure() {
    var mid = (from + to) / 2;
    if (failures.length && from <= 0 && to >= total) { centreOn(failures[0]); return; }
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
  // #exchange-N (N from 1, as the list's links give it) opens the page on that exchange: a link
  // for a support ticket.
  function openHash() {
    var m = /^#exchange-([0-9]+)$/.exec(location.hash);
    var e = m ? +m[1] - 1 : -1;
    if (e >= 0 && e < ex.s.length) centreOn(e);
  }
  window.addEventListener('hashchange', openHash);
  draw();
  // The list comes after the script in the page.
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', openHash);
  } else {
    openHash();
  }
  document.body.setAttribute('data-first-render-ms', performance.now().toFixed(1));
})();
