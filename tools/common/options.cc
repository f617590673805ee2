// The tools' option and number readers.
#include "common/options.h"

#include <getopt.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "base/numbers.h"

namespace pdvkit_tools {
namespace {

// `read` is pdvkit::read_decimal or pdvkit::read_hex; the number it gives is at most `limit`, so
// it fits an unsigned long.
bool parse_number(bool (*read)(const char *, size_t, uint64_t, uint64_t *), const std::string &text,
                  unsigned long limit, unsigned long *value) {
  uint64_t number = 0;
  if (!read(text.data(), text.size(), limit, &number)) return false;
  *value = static_cast<unsigned long>(number);
  return true;
}

// Why getopt_long refused `args`: the first option it would stop at, in GNU getopt's words, so that
// the message is the same whichever C library reads the options (mingw-w64's has words and a
// program name of its own). Empty when no option is at fault.
std::string refusal(const Args &args, const std::vector<OptionRule> &rules, OptionOrder order) {
  std::vector<OptionRule> all = rules;
  all.push_back({"help", false});
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &word = args[i];
    if (word == "--") break;
    if (word.size() < 2 || word[0] != '-') {
      if (order == OptionOrder::kOptionsFirst) break;
      continue;
    }
    if (word[1] != '-') {
      for (size_t k = 1; k < word.size(); ++k) {
        if (word[k] != 'h') return std::string("invalid option -- '") + word[k] + "'";
      }
      continue;
    }
    const std::string text = word.substr(2);
    const std::string name = text.substr(0, text.find('='));
    const OptionRule *found = nullptr;
    std::vector<const OptionRule *> abbreviated;
    for (const OptionRule &rule : all) {
      if (name == rule.name) {
        found = &rule;
        break;
      }
      if (strncmp(rule.name, name.c_str(), name.size()) == 0) abbreviated.push_back(&rule);
    }
    if (found == nullptr && abbreviated.size() == 1) found = abbreviated[0];
    if (found == nullptr && abbreviated.empty()) return "unrecognized option '--" + text + "'";
    if (found == nullptr) {
      std::string message = "option '--" + text + "' is ambiguous; possibilities:";
      for (const OptionRule *rule : abbreviated) message += std::string(" '--") + rule->name + "'";
      return message;
    }
    const bool has_value = text.find('=') != std::string::npos;
    if (has_value && !found->takes_value) {
      return std::string("option '--") + found->name + "' doesn't allow an argument";
    }
    if (!has_value && found->takes_value) {
      if (i + 1 == args.size()) {
        return std::string("option '--") + found->name + "' requires an argument";
      }
      ++i;  // the value, whatever it looks like
    }
  }
  return std::string();
}

}  // namespace

bool ParsedArgs::has(const std::string &name) const {
  return std::any_of(options.begin(), options.end(),
                     [&](const std::pair<std::string, std::string> &o) { return o.first == name; });
}

bool ParsedArgs::value(const std::string &name, std::string *value) const {
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (it->first != name) continue;
    *value = it->second;
    return true;
  }
  return false;
}

bool parse_args(const char *program, const Args &args, const std::vector<OptionRule> &rules,
                OptionOrder order, ParsedArgs *parsed) {
  // getopt_long permutes the pointers of argv, never the strings: they are copies of args.
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.emplace_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  argv.reserve(words.size() + 1);
  for (std::string &w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);

  // A value past the rules' indexes tells -h from them.
  constexpr int kFirstLong = 0x100;
  std::vector<option> table;
  table.reserve(rules.size() + 2);
  for (size_t i = 0; i < rules.size(); ++i) {
    table.push_back({rules[i].name, rules[i].takes_value ? required_argument : no_argument, nullptr,
                     kFirstLong + static_cast<int>(i)});
  }
  table.push_back({"help", no_argument, nullptr, 'h'});
  table.push_back({nullptr, 0, nullptr, 0});

  *parsed = ParsedArgs();
  // 0 makes getopt_long start afresh (a tool may read a second command line); "+" stops at the
  // first operand.
  optind = 0;
  opterr = 0;  // the message is this reader's own (refusal)
  const char *short_options = order == OptionOrder::kOptionsFirst ? "+h" : "h";
  const int argc = static_cast<int>(words.size());
  int c;
  while ((c = getopt_long(argc, argv.data(), short_options, table.data(), nullptr)) != -1) {
    if (c == 'h') {
      parsed->help = true;
    } else if (c >= kFirstLong && c < kFirstLong + static_cast<int>(rules.size())) {
      const OptionRule &rule = rules[static_cast<size_t>(c - kFirstLong)];
      parsed->options.emplace_back(rule.name, rule.takes_value ? optarg : "");
    } else {
      const std::string why = refusal(args, rules, order);
      fprintf(stderr, "%s: %s (see %s --help)\n", program,
              why.empty() ? "invalid option" : why.c_str(), program);
      return false;
    }
  }
  parsed->operands.assign(argv.begin() + optind, argv.begin() + argc);
  return true;
}

bool parse_whole_number(const std::string &text, unsigned long limit, unsigned long *value) {
  return parse_number(pdvkit::read_decimal, text, limit, value);
}

bool parse_hex_number(const std::string &text, unsigned long limit, unsigned long *value) {
  return parse_number(pdvkit::read_hex, text, limit, value);
}

}  // namespace pdvkit_tools
