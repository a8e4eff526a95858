/*
 * Builds stimloom's command line on CLI11 and turns arguments into Options. CommandLine::parse
 * adds --version and the export, plot, check and bids subcommands, each binding its options
 * straight into parsed.options, then lets CLI11 parse. Single values are refused during the parse
 * by the validators here (wholeNumber, positiveNumber, the member lists). Rules that join several
 * options are kept afterwards by chooseSharedCommand, which names the command and leaves any
 * refusal in parsed.error. parse returns false only when no command, help or version was asked
 * for.
 */
#include "console/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "console/cli_parts.h"

namespace console {
namespace {

// The top-level help text: parseCommandLine gives it to CommandLine as the main app's description.
constexpr const char* kStimloomSummary =
    "usage: stimloom export [--format bids|fsl|afni|spm] [RUN OPTIONS] [--out DIR] INPUT...\n"
    "       stimloom plot [RUN OPTIONS] [--out DIR] INPUT...\n"
    "       stimloom check [RUN OPTIONS] [--tr SECONDS] [--bold FILE]... [--high-pass SECONDS] [--vif-limit X]\n"
    "                      [--report FILE.html] INPUT...\n"
    "       stimloom check --bids-root DIR [--subject S] [--session X] [--task T] [--conditions FILE] [--tr SECONDS]\n"
    "                      [--high-pass SECONDS] [--vif-limit X] [--report FILE.html]\n"
    "       stimloom bids --bids-root DIR [RUN OPTIONS] [--subject S] [--session X] [--task T]\n"
    "                     [--write-plan FILE | --from-plan FILE] [--overwrite] [--report FILE.html] LOG...\n"
    "       stimloom --help | COMMAND --help | --version\n"
    "\n"
    "Turns Presentation log files (and protocols saved by stimloom-host) into the files analysis tools read, BIDS\n"
    "events files and FSL, AFNI and SPM timing files, and draws each run as a picture, timed from the first scanner\n"
    "volume, checks a study's design before it is analysed, and puts a study's logs into a BIDS dataset, each\n"
    "beside its run. Each input stays as it is. 'stimloom COMMAND --help' lists a command's options; they go before\n"
    "or after the command.";

// A number above 0, or the message `needs`.
CLI::Validator positiveNumber(std::string needs) {
  // Accepts exactly one number with nothing around it, since from_chars takes no spaces or '+'.
  // "2" and "0.8" pass; "0", "-1", "2s" and an empty value get `needs`. from_chars can also read
  // "inf" and "nan", but std::isfinite then refuses them.
  return CLI::Validator(
      [=](std::string& text) {
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        const bool good = !text.empty() && error == std::errc() && end == text.data() + text.size() &&
                          std::isfinite(value) && value > 0;
        return good ? std::string() : needs;
      },
      "", "");
}

// Adds the options that say how a log becomes a run. check and bids pass withOut false, as they
// write no files into an --out folder.
void addRunOptions(CLI::App& command, RunChoices& run, bool withOut = true) {
  addLayoutFlags(command, run.subjectColumn);
  command
      .add_option_function<std::string>(
          "--duration-rule",
          [&run](const std::string& rule) {
            // The validator below runs before this callback, so only "logged", "1" or "2" arrive
            // here, and "logged" falls to kLogged.
            run.durationRule = rule == "1"   ? DurationChoice::kUntilNextEvent
                               : rule == "2" ? DurationChoice::kOwnDuration
                                             : DurationChoice::kLogged;
          },
          "logged = the durations the log gives (default): its Duration column, a video's length from the log's "
          "video summary, 0 for a Response, Pulse or Port Input and for an event without one; 1 = an event lasts "
          "until the next one; 2 = its own Duration, 0 without one")
      ->type_name("logged|1|2")
      ->check(CLI::Validator(
          [](std::string& rule) {
            return rule == "logged" || rule == "1" || rule == "2"
                       ? std::string()
                       : std::string(
                             "needs logged (the durations the log gives), 1 (until the next event) or 2 "
                             "(the event's own Duration)");
          },
          "", ""));
  // IsMember lets only the two words through, so any value other than "first-pulse" means "log"
  // and sets zeroAtFirstPulse to false.
  command
      .add_option_function<std::string>(
          "--zero", [&run](const std::string& zero) { run.zeroAtFirstPulse = zero == "first-pulse"; },
          "first-pulse = time 0 is the first scanner pulse after the dummy volumes (default); log = the log's own "
          "times")
      ->check(CLI::IsMember({"first-pulse", "log"}));
  // A value such as "1.5", "-1" or "100001" is refused by wholeNumber before dummyVolumes is
  // written.
  command.add_option("--dummy-volumes", run.dummyVolumes, "pulses to skip before time 0 (default 0)")
      ->check(wholeNumber(0, 100000, "needs a whole number of volumes from 0 to 100000"));
  // Set through a callback so that the field changes only when the option is given;
  // datasetCheckRefusal tests it by its truth to refuse a given pulse code with --bids-root.
  command.add_option_function<std::string>(
      "--pulse-code", [&run](const std::string& code) { run.pulseCode = code; },
      "scanner pulses are the events of any type with this Code (default: the Pulse events)");
  command.add_option("--conditions", run.conditionsPath,
                     "a tab-separated file with the header code<TAB>condition: codes (exact, or patterns with * "
                     "and ?) to conditions; the first matching row wins, unmatched events are left out. The columns "
                     "outcome (Stim Type: hit, miss, incorrect, false_alarm, other) and event_type (eg Picture) may "
                     "follow in the header, in either order; a row then also matches the event's value in each by "
                     "such a pattern, and an empty cell matches any. A run of which nothing is kept is refused");
  // An empty name anywhere in the list is refused by the validator below. "Picture,,Response"
  // splits to {"Picture", "", "Response"}, and an empty list splits to {""}, so both fail.
  command
      .add_option_function<std::string>(
          "--event-types", [&run](const std::string& list) { run.eventTypes = splitAnswers(list); },
          "the Event Types that become rows, separated by commas and written exactly as the log writes them "
          "(default: Picture,Sound,Video,Response); pulses still set time 0 and are rows only when Pulse is listed")
      ->check(CLI::Validator(
          [](std::string& list) {
            const auto types = splitAnswers(list);
            return std::any_of(types.begin(), types.end(), [](const std::string& type) { return type.empty(); })
                       ? std::string("needs event types separated by commas, eg Picture,Response,Save Logfile")
                       : std::string();
          },
          "", ""));
  if (withOut) command.add_option("--out", run.outDir, "write into this folder (default: beside each input)");
  // The positional arguments. addBidsCommand later finds this option by the name "INPUT" to reword
  // its help, so that name must stay.
  command.add_option("INPUT", run.inputs, "Presentation logs and saved millisecond protocols");
}

// --modulator, as export takes it; bids takes it too, so that an export's
// command line carries over, and writes every column whatever it names.
void addModulatorOption(CLI::App& command, std::vector<std::string>& modulators) {
  // Each --modulator takes exactly one value. TakeAll overrides the take_last default set in the
  // constructor, so "--modulator a --modulator b" keeps {"a", "b"} in that order.
  command
      .add_option("--modulator", modulators,
                  "fsl, afni, spm: a parametric modulator of each condition, response_time or a numeric event "
                  "property's column as the BIDS export writes it (eg temperature); repeatable, in order. fsl: "
                  "STEM_COND_NAME.txt, centred on the run's mean; afni: PREFIX_COND_AM.1D, onset*v1,v2:duration; "
                  "spm: pmod. An event without a value takes the mean; bids writes every column already")
      ->type_name("NAME")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// ---- The commands of both programs -------------------------------------------
// export and plot. A command both programs gain (check, say) is added in
// addSharedCommands and chosen in chooseSharedCommand, and its code called
// from each program's main.

struct SharedCommands {
  // Null until addSharedCommands fills them. chooseSharedCommand then asks each one whether it was
  // parsed.
  CLI::App* exportCommand = nullptr;
  CLI::App* plot = nullptr;
  CLI::App* check = nullptr;
  CLI::App* bids = nullptr;
  // The four commands in the order they are added.
  std::vector<CLI::App*> all() const { return {exportCommand, plot, check, bids}; }
};

CLI::App* addExportCommand(CLI::App& app, Options& options) {
  CLI::App* exportCommand =
      app.add_subcommand("export", "write each run's events for analysis tools, timed from the first volume");
  addRunOptions(*exportCommand, options.run);
  exportCommand
      ->add_option_function<std::string>(
          "--format",
          [&options](const std::string& format) {
            // Values outside the IsMember list never arrive, so anything not fsl, afni or spm is
            // "bids".
            options.format = format == "fsl"    ? ExportFormat::kFsl
                             : format == "afni" ? ExportFormat::kAfni
                             : format == "spm"  ? ExportFormat::kSpm
                                                : ExportFormat::kBids;
          },
          "bids (default): STEM_events.tsv and .json; the inputs as the runs of one study: fsl: STEM_COND.txt "
          "for each run and condition, listed in STEM_fsl_conditions.tsv; afni: PREFIX_COND.1D for each "
          "condition, a line per run, listed in PREFIX_afni_conditions.tsv; spm: STEM_conditions.mat for each run")
      ->check(CLI::IsMember({"bids", "fsl", "afni", "spm"}));
  exportCommand->add_option(
      "--prefix", options.prefix,
      "AFNI's file names, PREFIX_COND.1D (default: the first input's name); the other formats ignore it");
  addModulatorOption(*exportCommand, options.modulators);
  // These fields are shared with check's and bids' options of the same names. Since at most one
  // subcommand is parsed, only one of them writes the fields.
  exportCommand->add_option("--bids-root", options.bids.root,
                            "for one input: write DIR/sub-S[/ses-X]/func/sub-S[_ses-X]_task-T[_run-N]_events.tsv");
  exportCommand->add_option("--subject", options.bids.subject, "with --bids-root: the subject label S");
  exportCommand->add_option("--task", options.bids.task, "with --bids-root: the task label T");
  exportCommand->add_option("--session", options.bids.session, "with --bids-root: the session label X");
  exportCommand->add_option("--run", options.bids.run, "with --bids-root: the run number N");
  return exportCommand;
}

CLI::App* addCheckCommand(CLI::App& app, Options& options) {
  CLI::App* check = app.add_subcommand(
      "check",
      "check a study's runs before they are analysed: timing against the scans, overlaps, responses and "
      "the collinearity of the regressors; one finding a line, exit status 1 on an error");
  // check reads its runs as export does, but takes no --out.
  addRunOptions(*check, options.run, false);
  // Written through a callback, so options.check.tr changes only when --tr is given.
  check
      ->add_option_function<double>(
          "--tr", [&options](double tr) { options.check.tr = tr; },
          "the TR in seconds (default: the BOLD image's header's, else the median pulse interval)")
      ->check(positiveNumber("needs a number of seconds above 0, eg 2 or 0.8"));
  // Every --bold is kept, in order, because TakeAll overrides take_last. chooseSharedCommand pairs
  // them with the inputs by count.
  check
      ->add_option("--bold", options.check.bold,
                   "the run's BOLD image, NIfTI-1 or NIfTI-2, .nii or .nii.gz: one per input, in the same order")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  check->add_option("--high-pass", options.check.highPass, "the high-pass cut-off in seconds (default 128)")
      ->check(positiveNumber("needs a number of seconds above 0, eg 128"));
  check->add_option("--vif-limit", options.check.vifLimit, "warn of a VIF above this (default 5)")
      ->check(positiveNumber("needs a number above 0, eg 5"));
  check->add_option("--report", options.check.reportPath,
                    "write the check as one self-contained HTML page (with --bids-root, one page per study when it "
                    "checks several: FILE_sub-S[_ses-X]_task-T.html)");
  // With --bids-root, datasetCheckRefusal refuses INPUTs, --bold and the flags that time logs.
  check->add_option("--bids-root", options.bids.root,
                    "check every run of the BIDS dataset DIR from its events file and its BOLD image's header, "
                    "instead of INPUTs: the runs of a subject, session and task form one study");
  check->add_option("--subject", options.bids.subject, "with --bids-root: only the runs of subject S");
  check->add_option("--session", options.bids.session, "with --bids-root: only the runs of session X");
  check->add_option("--task", options.bids.task, "with --bids-root: only the runs of task T");
  return check;
}

CLI::App* addBidsCommand(CLI::App& app, Options& options) {
  CLI::App* bids = app.add_subcommand(
      "bids",
      "put each log's events beside its run in a BIDS dataset: matched by subject, session, task, pulses and time, "
      "shown as a plan first, each written run checked against its BOLD image; exit status 1 when a log is not "
      "placed or a check finds an error");
  addRunOptions(*bids, options.run, false);
  addModulatorOption(*bids, options.modulators);
  // get_option needs the INPUT option added by addRunOptions just above, so this line must stay
  // after it.
  bids->get_option("INPUT")->description("Presentation logs, each placed by what it says of itself");
  bids->add_option("--bids-root", options.bids.root, "the dataset's folder");
  bids->add_option("--subject", options.bids.subject, "the subject label of every log (default: each log's own)");
  bids->add_option("--session", options.bids.session,
                   "the session label of every log (default: the one session that holds the task)");
  bids->add_option("--task", options.bids.task, "the task label of every log (default: each log's own)");
  bids->add_option("--write-plan", options.bidsCommand.writePlan, "write the plan as a TSV file and stop");
  bids->add_option("--from-plan", options.bidsCommand.fromPlan,
                   "write the rows of a plan written by --write-plan (and edited), instead of matching LOGs");
  bids->add_flag("--overwrite", options.bidsCommand.overwrite, "replace events files that are there already");
  bids->add_option("--report", options.check.reportPath,
                   "write the check of the written runs as one HTML page (one per study when it writes several: "
                   "FILE_sub-S[_ses-X]_task-T.html)");
  return bids;
}

// Binds every command's options into the same `options`. Which command was parsed is read later
// through the returned pointers.
SharedCommands addSharedCommands(CLI::App& app, Options& options) {
  SharedCommands commands;
  commands.exportCommand = addExportCommand(app, options);
  commands.plot = app.add_subcommand("plot", "draw each run's events as a timeline, STEM.svg");
  addRunOptions(*commands.plot, options.run);
  commands.check = addCheckCommand(app, options);
  commands.bids = addBidsCommand(app, options);
  return commands;
}

// Why a label of `bids` cannot be one: BIDS labels are letters and digits
// only, as a '_' or '-' would split the file name's entities. Empty when all can.
std::string labelRefusal(const BidsPlace& bids) {
  // Labels are checked in the order subject, task, session, run, and only the first refusal is
  // returned. An empty label passes, since all_of holds on nothing, so an unset label is never
  // refused.
  for (const auto& [option, label] : {std::pair{"--subject", bids.subject}, std::pair{"--task", bids.task},
                                      std::pair{"--session", bids.session}, std::pair{"--run", bids.run}}) {
    // --run must be digits only, while the other labels may also hold ASCII letters. "01" passes
    // for --run and "1a" does not.
    const bool digitsOnly = std::string_view(option) == "--run";
    const bool valid = std::all_of(label.begin(), label.end(), [digitsOnly](char c) {
      return (c >= '0' && c <= '9') || (!digitsOnly && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')));
    });
    // For example, --session pre-op stops at the '-' and gives "--session needs a label of letters
    // and digits only, eg 01".
    if (!valid) {
      return std::string(option) +
             (digitsOnly ? " needs a number, eg 1" : " needs a label of letters and digits only, eg 01");
    }
  }
  return "";
}

// Why check --bids-root cannot go with the other options given; empty when it
// can. It reads each run from its events file, timed from the first volume
// already, and its image from beside it.
std::string datasetCheckRefusal(const Options& options) {
  const RunChoices& run = options.run;
  if (!run.inputs.empty()) return "check --bids-root reads the dataset's events files: give no INPUT with it";
  if (!options.check.bold.empty()) {
    return "check --bids-root finds each run's BOLD image beside its events file: give no --bold with it";
  }
  // Any setting of the log-timing options that differs from its default is refused. --conditions
  // is not listed, so it may go with --bids-root.
  if (run.durationRule != DurationChoice::kLogged || !run.zeroAtFirstPulse || run.dummyVolumes != 0 || run.pulseCode ||
      !run.eventTypes.empty() || run.subjectColumn) {
    return "check --bids-root reads events files, which are timed from the first volume already: --duration-rule, "
           "--zero, --dummy-volumes, --pulse-code, --event-types and the Subject column's flags go with logs";
  }
  return "";
}

// True when one of the shared commands was chosen: options.command says
// which, and `error` whether its options go together.
bool chooseSharedCommand(const SharedCommands& commands, Options& options, std::string& error) {
  // Returns true because a chosen command with an error still counts as chosen. The caller reads
  // the message from `error`.
  const auto fail = [&error](std::string message) {
    error = std::move(message);
    return true;
  };
  // check is tested before bids, and both before export and plot. require_subcommand(0, 1) lets at
  // most one of them be parsed.
  if (commands.check->parsed()) {
    options.command = Command::kCheck;
    if (!options.bids.root.empty()) {
      const std::string refusal = datasetCheckRefusal(options);
      // True either way: chosen, with the refusal in `error` when there is one.
      return refusal.empty() || fail(refusal);
    }
    if (!options.bids.subject.empty() || !options.bids.session.empty() || !options.bids.task.empty()) {
      return fail("--subject, --session and --task go with --bids-root DIR");
    }
    if (options.run.inputs.empty()) return fail("check needs at least one log or protocol file");
    const std::size_t images = options.check.bold.size();
    // No images at all is allowed; otherwise the counts must match. Three inputs with two --bold
    // images give "... 3 inputs, 2 images".
    if (images > 0 && images != options.run.inputs.size()) {
      return fail("check takes one --bold image per input, in the same order: " +
                  std::to_string(options.run.inputs.size()) + " inputs, " + std::to_string(images) + " images");
    }
    return true;
  }
  if (commands.bids->parsed()) {
    options.command = Command::kBids;
    const BidsChoices& choices = options.bidsCommand;
    if (options.bids.root.empty()) return fail("bids needs --bids-root DIR, the dataset's folder");
    // A plan is either written or read in one run, never both.
    if (!choices.writePlan.empty() && !choices.fromPlan.empty())
      return fail("give one of --write-plan and --from-plan");
    if (!choices.fromPlan.empty() && !options.run.inputs.empty()) {
      return fail("--from-plan takes no LOG arguments: the plan names the logs");
    }
    if (choices.fromPlan.empty() && options.run.inputs.empty())
      return fail("bids needs at least one log, or --from-plan FILE");
    // --write-plan stops after the plan, so a --report would have nothing to show.
    if (!choices.writePlan.empty() && !options.check.reportPath.empty()) {
      return fail("--write-plan writes no events, so there is nothing to --report");
    }
    if (const std::string refusal = labelRefusal(options.bids); !refusal.empty()) return fail(refusal);
    return true;
  }
  // No command was chosen; parseCommandLine then asks for one.
  if (!commands.exportCommand->parsed() && !commands.plot->parsed()) return false;
  options.command = commands.exportCommand->parsed() ? Command::kExport : Command::kPlot;
  const char* name = commands.exportCommand->parsed() ? "export" : "plot";
  // name only fills this message, so a refusal says which command needs the inputs.
  if (options.run.inputs.empty()) return fail(std::string(name) + " needs at least one log or protocol file");
  // AFNI's files are named PREFIX_COND.1D inside the output folder.
  if (options.format == ExportFormat::kAfni && options.prefix.find_first_of("/\\") != std::string::npos) {
    // The check applies only to AFNI, the one format whose files take the prefix.
    return fail("--prefix needs the start of a file name, without a folder (give the folder with --out)");
  }
  const BidsPlace& bids = options.bids;
  // The export --bids-root path writes one named run, so it needs exactly one input, a subject and
  // a task, and no --out. Labels are checked last.
  if (!bids.root.empty()) {
    if (options.format != ExportFormat::kBids) return fail("--bids-root goes with --format bids");
    if (options.run.inputs.size() != 1) return fail("--bids-root takes one input, the run it names");
    if (bids.subject.empty() || bids.task.empty()) return fail("--bids-root needs --subject S and --task T");
    if (!options.run.outDir.empty()) return fail("give one of --bids-root and --out");
    if (const std::string refusal = labelRefusal(bids); !refusal.empty()) return fail(refusal);
  } else if (!bids.subject.empty() || !bids.task.empty() || !bids.session.empty() || !bids.run.empty()) {
    return fail("--subject, --task, --session and --run go with --bids-root DIR");
  }
  return true;
}

}  // namespace

// ---- Parts of both programs' command lines ----------------------------------

CLI::Validator wholeNumber(std::int32_t minimum, std::int32_t maximum, std::string needs) {
  // Reads a 32-bit whole number with nothing around it. "5000000000" overflows and from_chars
  // reports an error, "1.5" stops before the end, and "-1" reads but falls below a minimum of 0;
  // each gets `needs`.
  return CLI::Validator(
      [=](std::string& text) {
        std::int32_t value = 0;
        const char* first = text.data();
        const char* last = first + text.size();
        const auto [end, error] = std::from_chars(first, last, value);
        const bool whole = !text.empty() && error == std::errc() && end == last;
        return whole && value >= minimum && value <= maximum ? std::string() : needs;
      },
      "", "");
}

// Always returns at least one element, one more than the number of commas. "" gives {""} and "a,"
// gives {"a", ""}.
std::vector<std::string> splitAnswers(const std::string& text) {
  std::vector<std::string> answers;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    answers.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return answers;
    start = comma + 1;
  }
}

// With neither flag the optional stays empty. Giving both is a parse error, because each excludes
// the other.
void addLayoutFlags(CLI::App& command, std::optional<bool>& subjectColumn) {
  auto* with = command.add_flag_callback(
      "--subject-column", [&subjectColumn] { subjectColumn = true; },
      "the logs have a Subject column first (default: as each log's column header line says; without one, no)");
  auto* without = command.add_flag_callback(
      "--no-subject-column", [&subjectColumn] { subjectColumn = false; }, "the logs have no Subject column");
  with->excludes(without);
}

// take_last makes a repeated option keep its last value. Options bound to vectors with TakeAll
// override this.
CommandLine::CommandLine(Program program, const char* summary)
    : program_(program), app_(std::make_unique<CLI::App>(summary, programName(program))) {
  // Zero or one subcommand: no command reaches chooseSharedCommand, which returns false, and a
  // second one is a parse error.
  app_->require_subcommand(0, 1);
  app_->option_defaults()->take_last();
}

// Defined here, where CLI::App is a complete type, as std::unique_ptr's deleter needs.
CommandLine::~CommandLine() = default;

// Adds its options to app_ on each call, so each CommandLine is parsed once. The callbacks write
// into parsed.options while app.parse runs.
bool CommandLine::parse(const std::vector<std::string>& arguments, ParsedCommandLine& parsed) {
  Options& options = parsed.options;
  options.program = program_;
  CLI::App& app = *app_;
  bool version = false;
  app.add_flag("--version", version, "print the program's version");
  const SharedCommands shared = addSharedCommands(app, options);
  // Program options go before or after a command.
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) command->fallthrough();

  // CLI11's vector overload of parse takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    options.command = Command::kHelp;
    const auto chosen = app.get_subcommands();
    // Shows the help of the command given with --help, or the program's help when there is none.
    parsed.help = chosen.empty() ? app.help() : chosen.front()->help();
    return true;
  } catch (const CLI::ParseError& error) {
    // Returns true so that parseCommandLine keeps this message and does not put "give a command"
    // in its place.
    parsed.error = error.what();
    return true;
  }
  // Checked before the command's rules, so --version wins even over a command whose options do not
  // go together.
  if (version) {
    options.command = Command::kVersion;
    return true;
  }
  return chooseSharedCommand(shared, options, parsed.error);
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  CommandLine line(Program::kStimloom, kStimloomSummary);
  // false means the arguments parsed but named no command, help or version.
  if (!line.parse(arguments, parsed)) parsed.error = "give a command: export, plot, check or bids";
  return parsed;
}

}  // namespace console
