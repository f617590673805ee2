// pdvkit trace: what a line trace says, as a summary, as JSON, or as an HTML timeline.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "command.h"
#include "common/bounded_file.h"
#include "platform.h"
#include "trace_view/trace_html.h"
#include "trace_view/trace_model.h"

namespace pdvkit_cli {
namespace {

// Turns the operands of one command line into output. run checks the options, reads each file into
// memory and has build_trace_model merge the texts into one TraceModel, which the printing code
// then only reads. The model goes to standard output as the text of print_summary or as JSON, and
// before that to an HTML file when one is asked for. The order matters: nothing reaches standard
// output until every file has been read and the page, if wanted, is written.
constexpr char kName[] = "trace";
// A trace file is at most PDVKIT_TRACE_MAX bytes, 10 MB by default; this leaves room for much
// larger limits without letting a wrong file fill the memory.
constexpr size_t kLargestTraceFile = size_t{512} << 20;

// The options told here are the ones declared at PDVKIT_COMMAND below, and the exit codes come
// from run, so a change to either belongs in this text too.
const char kUsage[] =
    "Usage: pdvkit trace [--json | --html OUT.html] FILE...\n"
    "\n"
    "Reads line trace files (PDVKIT_TRACE, pinpad-sim --trace) and tells, for each port: the\n"
    "exchanges with a count per status, the attempts per exchange, the NAKs received and sent,\n"
    "the faults by kind, the waits for the ACK and for the answer (median, 90th percentile,\n"
    "maximum), and the opens; then each exchange that did not end in ppOk. An exchange whose end\n"
    "the trace does not hold (pinpad-sim's trace has none) has the status none and is not\n"
    "listed. A rotated FILE.1 is read with FILE; the files are merged in time order by each\n"
    "session's UTC offset. Lines that are not trace lines are counted and named by file and\n"
    "line number.\n"
    "Exits with 0 when every file was read, 1 when one could not be, 2 on bad usage.\n"
    "\n"
    "Options:\n"
    "  --json          print one JSON document in place of the summary\n"
    "  --html OUT      write a self-contained HTML timeline to OUT as well\n"
    "  -h, --help      print this help and exit\n"
    "\n"
    "Examples:\n"
    "  pdvkit trace /var/tmp/pad.log\n"
    "  pdvkit trace --html pad.html /var/tmp/pad.log\n";

std::string ms_text(const Spread &spread) {
  return "median " + std::to_string(spread.median) + " ms, 90th percentile " +
         std::to_string(spread.p90) + " ms, max " + std::to_string(spread.max) + " ms";
}

// Attempts 1 to 5 are shown even when their count is 0, so that the lines of two ports compare
// column by column; higher ones appear only when the trace has them. {1: 7, 3: 2, 8: 1} gives "1:
// 7  2: 0  3: 2  4: 0  5: 0  8: 1".
std::string histogram_text(const std::map<int, int> &counts) {
  std::string text;
  for (int n = 1; n <= 5; ++n) {
    const auto found = counts.find(n);
    text += (n > 1 ? "  " : "") + std::to_string(n) + ": " +
            std::to_string(found == counts.end() ? 0 : found->second);
  }
  // The map is in ascending order of its keys, so these carry on where the fixed columns end.
  for (const auto &entry : counts) {
    if (entry.first > 5)
      text += "  " + std::to_string(entry.first) + ": " + std::to_string(entry.second);
  }
  return text;
}

std::string faults_text(const std::vector<FaultKind> &faults) {
  std::string text;
  // The std::string around the name makes the + a joining of strings: two plain char pointers
  // cannot be added.
  for (const FaultKind f : faults) text += (text.empty() ? "" : ", ") + std::string(fault_name(f));
  return text.empty() ? "none" : text;
}

void print_summary(const TraceModel &model) {
  std::string files;
  for (const std::string &f : model.files) files += (files.empty() ? "" : ", ") + f;
  print(stdout, "files: %s\n", files.c_str());
  print(stdout, "unreadable lines: %zu", model.unreadable.size());
  // The count above is of all the lines, but only the first 20 are named. With 23 of them the list
  // is 20 names, then ", ...".
  for (size_t i = 0; i < model.unreadable.size() && i < 20; ++i) {
    print(stdout, "%s%s:%zu", i == 0 ? " (" : ", ", printable(model.unreadable[i].file).c_str(),
          model.unreadable[i].line);
  }
  if (model.unreadable.size() > 20) print(stdout, ", ...");
  // Closes the parenthesis that the first named line opened; with no unreadable line neither is
  // printed.
  print(stdout, "%s\n", model.unreadable.empty() ? "" : ")");
  for (const PortSummary &p : model.ports) {
    print(stdout, "\n%s\n", printable(p.name).c_str());
    std::string statuses;
    for (const auto &s : p.statuses) {
      statuses += (statuses.empty() ? "" : ", ") + s.first + " " + std::to_string(s.second);
    }
    // The text joined in this call lives until the call ends, so its c_str() may be passed on
    // directly.
    print(stdout, "  exchanges:        %d%s\n", p.exchanges,
          statuses.empty() ? "" : ("  (" + statuses + ")").c_str());
    print(stdout, "  attempts:         %s\n", histogram_text(p.attempts).c_str());
    print(stdout, "  answer attempts:  %s\n", histogram_text(p.answer_attempts).c_str());
    print(stdout, "  NAKs:             %d received, %d sent\n", p.naks_received, p.naks_sent);
    std::string faults;
    // Every kind is printed, those with 0 too, in the order of kFaultKinds. The counts are indexed
    // by the enum's value and not by the place in that array.
    for (const FaultKind kind : kFaultKinds) {
      faults += (faults.empty() ? "" : ", ") + std::string(fault_name(kind)) + " " +
                std::to_string(p.faults[static_cast<size_t>(kind)]);
    }
    print(stdout, "  faults:           %s\n", faults.c_str());
    print(stdout, "  ack_ms:           %s\n", ms_text(spread_of(p.ack_ms)).c_str());
    print(stdout, "  answer_ms:        %s\n", ms_text(spread_of(p.answer_ms)).c_str());
    std::string failed;
    for (const auto &f : p.failed_opens) {
      failed += (failed.empty() ? "" : ", ") + f.first + " " + std::to_string(f.second);
    }
    print(stdout, "  opens:            %d, failed %s\n", p.opens,
          failed.empty() ? "none" : failed.c_str());
  }
  bool heading = false;
  for (const TraceExchange &e : model.exchanges) {
    // is_failure is false for ppOk and also for an exchange whose end the trace lacks, so neither
    // is listed.
    if (!is_failure(e.status)) continue;
    // The heading waits for the first failure, so that a trace without one has no empty section.
    if (!heading) print(stdout, "\nexchanges that did not end in ppOk:\n");
    heading = true;
    print(stdout, "  %s  %s  %s  %s  %d %s  %lld ms  faults: %s\n", printable(e.start).c_str(),
          printable(model.ports[e.port].name).c_str(), printable(e.command).c_str(),
          printable(e.status).c_str(), e.attempts, e.attempts == 1 ? "attempt" : "attempts",
          static_cast<long long>(e.ms), faults_text(e.faults).c_str());
  }
}

// Writes the page to `path`; false, said on one line with the system's reason, when it cannot.
bool write_page(const std::string &path, const std::string &page) {
  // Cleared so that a failure which sets no errno is told without a reason, not with one left by
  // an earlier call.
  errno = 0;
  FILE *out = fopen(path.c_str(), "wb");
  bool written = out != nullptr && fwrite(page.data(), 1, page.size(), out) == page.size();
  // Kept before fclose, which may set errno itself.
  int error = errno;
  // fclose writes out what is still buffered, so a full disk may show only here. Its error counts
  // only when fwrite went well; otherwise the first reason stands.
  if (out != nullptr && fclose(out) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    print(stderr, "pdvkit trace: cannot write %s%s\n", printable(path).c_str(),
          error != 0 ? (std::string(": ") + strerror(error)).c_str() : "");
  }
  return written;
}

int run(const ParsedArgs &args) {
  std::string html;
  // Whether the option was given is kept apart from its value, so that an empty name is refused
  // and not taken for no --html.
  const bool have_html = args.value("html", &html);
  const bool json = args.has("json");
  if (args.operands.empty()) return fail(kName, "give at least one trace FILE (see --help)");
  if (have_html && html.empty()) return fail(kName, "--html wants a file name");
  const std::vector<std::string> files = trace_files_for(args.operands);
  // files and texts run in parallel: build_trace_model names the file of an unreadable line by the
  // index of its text.
  std::vector<std::string> texts(files.size());
  // Every file is tried, so that each one that cannot be read is named; then nothing is printed,
  // as a summary of part of the trace would read as the whole.
  bool all_read = true;
  for (size_t i = 0; i < files.size(); ++i) {
    // Set anew for each file, so that one file's reason is not told for another.
    unsigned long system_error = 0;
    const pdvkit_tools::FileRead result =
        pdvkit_tools::read_bounded_file(files[i], kLargestTraceFile, &texts[i], &system_error);
    if (result != pdvkit_tools::FileRead::kOk) {
      const std::string why = result == pdvkit_tools::FileRead::kCannotRead && system_error != 0
                                  ? ": " + system_error_text(system_error)
                                  : "";
      print(stderr, "pdvkit trace: %s %s%s\n", printable(files[i]).c_str(),
            pdvkit_tools::file_read_problem(result, kLargestTraceFile).c_str(), why.c_str());
      all_read = false;
    }
  }
  if (!all_read) return 1;
  // The last argument asks for the units of the timeline. Only the page uses them; the summary and
  // the JSON are made from the ports and the exchanges.
  const TraceModel model = build_trace_model(files, texts, have_html);
  // --html adds to the standard output, while --json takes the place of the summary. A page that
  // cannot be written ends the command before anything is printed.
  if (have_html && !write_page(html, trace_html(model))) return 1;
  if (json) {
    // Megabytes: not through a format.
    write_trace_json(
        model, [](const std::string &piece) { write_text(stdout, piece.data(), piece.size()); });
  } else {
    print_summary(model);
  }
  return 0;
}

}  // namespace

// The flag beside each option says whether it takes a value, which must agree with run: has() for
// json, value() for html. The parentheses around the vector keep the commas within its braces from
// splitting the macro's arguments.
PDVKIT_COMMAND(kName, "summarise line trace files, as text, JSON or an HTML timeline", kUsage,
               (std::vector<OptionRule>{{"json", false}, {"html", true}}), run);

}  // namespace pdvkit_cli
