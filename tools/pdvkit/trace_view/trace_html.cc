// The trace as one self-contained HTML page.
#include "trace_view/trace_html.h"

#include <stdio.h>

#include <algorithm>

#include "command.h"
#include "trace_view/page_assets.h"

namespace pdvkit_cli {
namespace {

// Builds the page as one string from a finished TraceModel. trace_html lays it out around three
// parts: data_json gives the script the units and exchanges as columns of numbers and texts, while
// summary_table and exchange_rows write ready HTML. An exchange's index in the model ties its
// table row to its place in the columns. Text from the trace enters the markup through html_text,
// which escapes &, <, > and the double quote but not the single one, so attribute values must
// stand in double quotes. The data in the script element goes through script_safe instead, as
// entities are not decoded there.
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
  out.reserve(json.size());
  for (const char c : json) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return out;
}

// Joins what `each` returns for the values with commas; no values give "[]". Nothing is quoted or
// escaped here, so `each` must return a finished JSON value.
template <typename T, typename F>
std::string json_array(const std::vector<T> &values, F each) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += each(values[i]);
  }
  return out + "]";
}

// The units and exchanges are written as columns, one array for each field, so that a key is
// written once and not for each entry. Entry n of every array under "items" is the same unit, and
// likewise under "exchanges"; a new column must therefore run over the same list, with no entry
// left out.
std::string data_json(const TraceModel &model) {
  // Each status once, in the order of first appearance; the exchanges then carry its index.
  // Exchanges that ended in A, B and A give the list A, B and the column 0, 1, 0.
  std::vector<std::string> statuses;
  for (const TraceExchange &e : model.exchanges) {
    if (std::find(statuses.begin(), statuses.end(), e.status) == statuses.end()) {
      statuses.push_back(e.status);
    }
  }
  // The search cannot miss, as the list was made from these same exchanges.
  const auto status_index = [&](const TraceExchange &e) {
    return std::to_string(std::find(statuses.begin(), statuses.end(), e.status) - statuses.begin());
  };
  // The latest end, not the end of the last entry: a unit at 100 ms that lasts 50 outlives one at
  // 120 ms that lasts 10, and the end is 150. An empty trace gives 0.
  int64_t end = 0;
  for (const TraceItem &i : model.items) end = std::max(end, i.at_ms + i.duration_ms);
  for (const TraceExchange &e : model.exchanges) end = std::max(end, e.start_ms + e.ms);
  const auto text = [](const std::string &s) { return json_string(s, true); };
  const auto number = [](int64_t v) { return std::to_string(v); };
  const auto &items = model.items;
  const auto &ex = model.exchanges;
  std::string out = "{\"end\":" + std::to_string(end) +
                    ",\"originLocal\":" + std::to_string(model.origin_local_ms) + ",\"ports\":";
  std::vector<std::string> ports;
  for (const PortSummary &p : model.ports) ports.push_back(p.name);
  out += json_array(ports, text) + ",\"statuses\":" + json_array(statuses, text);
  // Runs parallel to "statuses", so that the rule of is_failure is applied here and goes to the
  // page as plain true or false.
  out += ",\"failed\":" + json_array(statuses, [](const std::string &status) {
           return std::string(is_failure(status) ? "true" : "false");
         });
  out +=
      ",\"items\":{\"t\":" + json_array(items, [&](const TraceItem &i) { return number(i.at_ms); });
  out += ",\"d\":" + json_array(items, [&](const TraceItem &i) { return number(i.duration_ms); });
  out += ",\"p\":" + json_array(items, [&](const TraceItem &i) {
           return number(static_cast<int64_t>(i.port));
         });
  out += ",\"h\":" + json_array(items, [&](const TraceItem &i) {
           return std::string(i.from_host ? "1" : "0");
         });
  out += ",\"r\":" +
         json_array(items, [&](const TraceItem &i) { return std::string(i.retry ? "1" : "0"); });
  // The type is written as its one character without escaping, so its values must be characters
  // that JSON takes as they are.
  out += ",\"y\":" + json_array(items, [&](const TraceItem &i) {
           return "\"" + std::string(1, static_cast<char>(i.type)) + "\"";
         });
  // An empty string stands for no fault; i.fault is read only when has_fault is set.
  out += ",\"f\":" + json_array(items, [&](const TraceItem &i) {
           return "\"" + std::string(i.has_fault ? fault_name(i.fault) : "") + "\"";
         });
  out += ",\"x\":" + json_array(items, [&](const TraceItem &i) { return text(i.text); });
  // The hex goes between the quotes as it is, unlike the text before it, which is escaped by
  // json_string.
  out += ",\"hx\":" + json_array(items, [&](const TraceItem &i) { return "\"" + i.hex + "\""; });
  out += "},\"exchanges\":{\"s\":" +
         json_array(ex, [&](const TraceExchange &e) { return number(e.start_ms); });
  out += ",\"m\":" + json_array(ex, [&](const TraceExchange &e) { return number(e.ms); });
  out += ",\"p\":" + json_array(ex, [&](const TraceExchange &e) {
           return number(static_cast<int64_t>(e.port));
         });
  out += ",\"a\":" + json_array(ex, [&](const TraceExchange &e) { return number(e.attempts); });
  out += ",\"st\":" + json_array(ex, status_index);
  out += ",\"c\":" + json_array(ex, [&](const TraceExchange &e) { return text(e.command); });
  return script_safe(out + "}}");
}

// One column for each port, one row for each measure. The header and every row walk model.ports in
// the same order, which keeps the cells under their port.
std::string summary_table(const TraceModel &model) {
  std::string out = "<table id=\"summary\"><tr><th></th>";
  for (const PortSummary &p : model.ports) out += "<th>" + html_text(p.name) + "</th>";
  out += "</tr>";
  // `cell` returns plain text and the escaping is done here, so a cell that returned markup would
  // show its tags. Being generic, the parameter takes a different lambda for each row.
  const auto row = [&](const char *name, const auto &cell) {
    out += "<tr><th>" + std::string(name) + "</th>";
    for (const PortSummary &p : model.ports) out += "<td>" + html_text(cell(p)) + "</td>";
    out += "</tr>";
  };
  // Lists only the keys that are there, unlike the text summary with its fixed columns: {1: 7, 3:
  // 2} gives "1: 7, 3: 2".
  const auto counts = [](const auto &map) {
    std::string text;
    for (const auto &entry : map) {
      std::string key;
      // Serves maps with number keys and with text keys. The choice is made at compile time
      // because std::to_string does not compile for a string; decay takes off the const that a map
      // puts on its keys.
      if constexpr (std::is_same<typename std::decay<decltype(entry.first)>::type, int>::value) {
        key = std::to_string(entry.first);
      } else {
        key = entry.first;
      }
      text += (text.empty() ? "" : ", ") + key + ": " + std::to_string(entry.second);
    }
    return text.empty() ? std::string("none") : text;
  };
  // Waits of 10, 20, 30 and 40 ms give "20 / 40 / 40 ms": spread_of takes the 2nd of the four as
  // the median and the 4th as the 90th percentile.
  const auto spread = [](const std::vector<int64_t> &values) {
    const Spread s = spread_of(values);
    return std::to_string(s.median) + " / " + std::to_string(s.p90) + " / " +
           std::to_string(s.max) + " ms";
  };
  row("exchanges", [](const PortSummary &p) { return std::to_string(p.exchanges); });
  row("statuses", [&](const PortSummary &p) { return counts(p.statuses); });
  row("attempts", [&](const PortSummary &p) { return counts(p.attempts); });
  row("answer attempts", [&](const PortSummary &p) { return counts(p.answer_attempts); });
  row("NAKs received / sent", [](const PortSummary &p) {
    return std::to_string(p.naks_received) + " / " + std::to_string(p.naks_sent);
  });
  row("faults", [&](const PortSummary &p) {
    std::string text;
    for (const FaultKind kind : kFaultKinds) {
      text += (text.empty() ? "" : ", ") + std::string(fault_name(kind)) + ": " +
              std::to_string(p.faults[static_cast<size_t>(kind)]);
    }
    return text;
  });
  row("ack_ms (median / p90 / max)", [&](const PortSummary &p) { return spread(p.ack_ms); });
  row("answer_ms (median / p90 / max)", [&](const PortSummary &p) { return spread(p.answer_ms); });
  row("opens", [](const PortSummary &p) { return std::to_string(p.opens); });
  row("failed opens", [&](const PortSummary &p) { return counts(p.failed_opens); });
  return out + "</table>";
}

// One row for each exchange, whatever its status; a failed one is marked by its class. e.port must
// be a valid index into model.ports.
std::string exchange_rows(const TraceModel &model) {
  std::string out;
  char head[256];  // the fixed text, 130 bytes, and five numbers of at most 20 digits
  for (size_t i = 0; i < model.exchanges.size(); ++i) {
    const TraceExchange &e = model.exchanges[i];
    // The id counts from 1, for links that people read, and data-e from 0, as the index into the
    // data's columns: the first row is exchange-1 with data-e 0.
    snprintf(head, sizeof head,
             "<tr class=\"exchange%s\" id=\"exchange-%zu\" tabindex=\"0\" data-e=\"%zu\" "
             "data-start-ms=\"%lld\" data-ms=\"%lld\" data-attempts=\"%d\"",
             is_failure(e.status) ? " failed" : "", i + 1, i, static_cast<long long>(e.start_ms),
             static_cast<long long>(e.ms), e.attempts);
    out += head;
    // The texts of the trace have no fixed length, so they are appended to the string and kept out
    // of `head`, where they would be cut.
    out += " data-status=\"" + html_text(e.status) + "\" data-port=\"" +
           html_text(model.ports[e.port].name) + "\"><td><a href=\"#exchange-" +
           std::to_string(i + 1) + "\">" + html_text(e.start) + "</a></td><td>" +
           html_text(model.ports[e.port].name) + "</td><td>" + html_text(e.command) +
           "</td><td class=\"status\">" + html_text(e.status) + "</td><td>" +
           std::to_string(e.attempts) + "</td><td>" + std::to_string(e.ms) + "</td><td>";
    // The names come from the fixed list in fault_name, which has no character to escape.
    for (const FaultKind f : e.faults) {
      out += "<span class=\"fault\" data-kind=\"";
      out += fault_name(f);
      out += "\">";
      out += fault_name(f);
      out += "</span>";
    }
    out += "</td></tr>\n";
  }
  return out;
}

}  // namespace

// The order of the parts matters: a plain script element runs as soon as the parser reaches it.
// The controls, the timeline's box and the data stand above it and exist by then; the two tables
// below it do not yet.
std::string trace_html(const TraceModel &model) {
  std::string files;
  for (const std::string &f : model.files) files += (files.empty() ? "" : ", ") + f;
  // The policy in the head allows inline style and script and data: images and refuses the rest,
  // so whatever is added to the page must be inline too. The symbols are spelled as UTF-8 bytes,
  // which the declared charset needs. The string is broken before the A of "A ACK" because a hex
  // escape takes in every hex digit after it, and A is one.
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:\">\n"
      "<title>Line trace: " +
      html_text(files) + "</title>\n<style>" + kPageStyle +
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
      kPageScript +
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
