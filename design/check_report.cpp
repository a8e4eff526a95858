/*
 * Builds the HTML page of a design check as one document, with the CSS and every SVG inline.
 * checkReportHtml reserves room for the whole page and then appends, in order: a header, a table
 * of all runs, the findings, the event counts per condition, the response statistics and one
 * section per run. runs and check.designs are read at the same index, so designs needs an entry
 * for each run. A run section always draws the timeline. When the design was modelled it adds the
 * regressor lines, a correlation heat map and a VIF and efficiency table. Text from the logs is
 * escaped before it goes into the markup.
 */
#include "design/check_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "plot/run_timeline.h"
#include "plot/timeline_svg.h"
#include "util/control_pictures.h"
#include "util/file_names.h"
#include "util/readable_number.h"
#include "util/text_encoding.h"

namespace stimloom {
namespace {

// Placed under the timeline of a run that is timed from the log's own zero.
constexpr const char* kNoPulseNote =
    "No scanner pulse in this log: times are from the log's own zero, not from the first volume";

// One style sheet serves screen and print. In print, each run section starts a new page. The
// colours of the findings are chosen by the data-severity attribute that findingsSection writes.
constexpr const char* kStyle = R"css(
:root { color-scheme: light; }
body { margin: 0; background: #f3f4f6; color: #1b1f24; font: 15px/1.45 system-ui, sans-serif; }
main { max-width: 1240px; margin: 0 auto; padding: 20px 20px 40px; }
header h1 { font-size: 26px; margin: 0 0 2px; }
header p { margin: 0; color: #4b5563; }
section { background: #fff; border: 1px solid #d7dbe0; border-radius: 6px; padding: 14px 20px 18px; margin: 16px 0; }
h2 { font-size: 19px; margin: 0 0 10px; overflow-wrap: anywhere; }
h3 { font-size: 15px; margin: 18px 0 6px; }
p.about { margin: 0 0 8px; color: #374151; }
ul.findings { list-style: none; margin: 0; padding: 0; font: 13px/1.4 ui-monospace, monospace; }
ul.findings li { margin: 3px 0; padding: 4px 10px; border-left: 5px solid; overflow-wrap: anywhere; }
li[data-severity="error"] { border-color: #b91c1c; background: #fdeaea; }
li[data-severity="warning"] { border-color: #d97706; background: #fff4e0; }
li[data-severity="note"] { border-color: #1d6fb8; background: #eaf2fb; }
.level { font-weight: 700; }
li[data-severity="error"] .level { color: #b91c1c; }
li[data-severity="warning"] .level { color: #a15c00; }
li[data-severity="note"] .level { color: #1d5f9c; }
.wide { overflow-x: auto; }
table { border-collapse: collapse; font-size: 13px; font-variant-numeric: tabular-nums; }
th, td { border: 1px solid #d7dbe0; padding: 3px 9px; text-align: right; }
th { background: #f3f4f6; font-weight: 600; }
th:first-child, td:first-child { text-align: left; }
td.none { color: #b91c1c; font-weight: 700; }
td.flag { text-align: left; color: #b91c1c; }
table.heatmap td { min-width: 52px; text-align: center; }
table.heatmap th { max-width: 180px; overflow-wrap: anywhere; }
table.heatmap th[scope="col"] { text-align: center; }
figure { margin: 6px 0 4px; }
figure svg { display: block; width: 100%; height: auto; }
ul.legend { list-style: none; margin: 4px 0 0; padding: 0; display: flex; flex-wrap: wrap; gap: 4px 18px; font-size: 13px; }
.swatch { display: inline-block; width: 18px; height: 4px; margin: 0 6px 3px 0; vertical-align: middle; }
@page { margin: 14mm; }
@media print {
  body { background: #fff; font-size: 10pt; }
  main { max-width: none; padding: 0; }
  section { border: 0; border-radius: 0; padding: 0; margin: 0 0 14pt; }
  section.run { break-before: page; }
  figure, table, li, h3 { break-inside: avoid; }
  h3 { break-after: avoid; }
  .wide { overflow: visible; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)css";

// Text as HTML holds it: markup characters escaped, each control character
// but the tab as its control picture, the C1 controls and bytes that are not
// UTF-8 as U+FFFD.
void appendEscaped(std::string& out, std::string_view text) {
  // Runs of printable ASCII that needs no reference are copied whole.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t from = at;
    // plainRunEnd stops at the first character that needs handling. The run before it is copied
    // unchanged, and the function returns when that run reaches the end.
    at = plainRunEnd(text, at, PlainFor::kMarkup);
    out.append(text.substr(from, at - from));
    if (at == text.size()) return;
    // nextCodePoint has to move `at` past the code point it reads, or the loop would not end.
    // Control characters become their visible pictures before the switch below.
    const char32_t point = withControlPicture(nextCodePoint(text, at));
    switch (point) {
      case U'&':
        out += "&amp;";
        break;
      case U'<':
        out += "&lt;";
        break;
      case U'>':
        out += "&gt;";
        break;
      case U'"':
        out += "&quot;";
        break;
      case U'\'':
        out += "&#39;";
        break;
      default:
        // U+0080 to U+009F are replaced by U+FFFD. Every other code point is written back as
        // UTF-8.
        appendUtf8(out, point >= 0x80 && point < 0xa0 ? char32_t{0xfffd} : point);
    }
  }
}

std::string escaped(std::string_view text) {
  std::string out;
  // Most text comes out about as long as it went in, so that much is reserved up front.
  out.reserve(text.size());
  appendEscaped(out, text);
  return out;
}

// Used when to_chars fails. snprintf into 48 bytes cuts any longer text to 47 characters plus the
// terminator.
std::string formatted(const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// printf's "%.1f", "%.2f" and "%.17g", which std::to_chars writes the same,
// appended without a copy. A text too long for the page's 47 characters is
// cut there as printf's was.
void appendPrintf(std::string& out, double value, std::chars_format format, int precision) {
  char text[48];
  // One byte is held back, so the limit matches the 47 characters snprintf keeps.
  const auto written = std::to_chars(text, text + sizeof text - 1, value, format, precision);
  // to_chars fails when the text does not fit, eg "%.1f" of 1e300, which needs over 300 digits.
  // printf then writes it, cut to 47 characters.
  if (written.ec == std::errc{}) {
    out.append(text, written.ptr);
  } else {
    const std::string pattern = "%." + std::to_string(precision) + (format == std::chars_format::fixed ? "f" : "g");
    out += formatted(pattern.c_str(), value);
  }
}

void appendOneDecimal(std::string& out, double value) { appendPrintf(out, value, std::chars_format::fixed, 1); }

// Every digit a double needs, for readers of the page.
void appendFullValue(std::string& out, double value) {
  // Values that are not finite are written by name.
  if (std::isnan(value)) {
    out += "nan";
  } else if (std::isinf(value)) {
    out += value > 0 ? "inf" : "-inf";
  } else {
    // 17 significant digits are enough for any double to read back as the same value.
    appendPrintf(out, value, std::chars_format::general, 17);
  }
}

std::string fullValue(double value) {
  std::string text;
  appendFullValue(text, value);
  return text;
}

void appendTwoDecimals(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "n/a";
    return;
  }
  const std::size_t start = out.size();
  appendPrintf(out, value, std::chars_format::fixed, 2);
  // A small negative value rounds to "-0.00". The sign is erased so that, eg, -0.001 shows as
  // 0.00.
  if (std::string_view(out).substr(start) == "-0.00") out.erase(start, 1);
}

std::string plain(double value) {
  std::string text;
  // Gives up to 10 significant digits with trailing zeros dropped: 244 gives "244" and 1200 gives
  // "1200".
  appendPrintf(text, value, std::chars_format::general, 10);
  return text;
}

std::string counted(std::size_t count, const char* one, const char* many) {
  // A count of 0 takes the plural: "0 errors".
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The timeline as the plot command draws it, as an element of the page.
std::string inlineTimeline(const CheckRun& run, std::size_t index) {
  // A name taken from the source path labels the timeline. The source itself is used when no name
  // can be taken.
  const std::string fileName = fileNameFromPath(run.source, false, false).value_or(run.source);
  // The prefix is built from the run's index plus one ("run1-" for the first run), so it differs
  // for each run on the page. The title names the file.
  const SvgInPage inPage{"run" + std::to_string(index + 1) + "-", "The timeline of " + escaped(fileName)};
  return timelineSvg(runTimeline(run.events, fileName, run.timedFromLogZero ? kNoPulseNote : ""), &inPage);
}

// 1, 2 or 5 times a power of ten, so that about `ticks` of them span `range`.
double niceStep(double range, double ticks) {
  // range must be positive, or log10 gets zero or less. Example: range 7 over 5 ticks gives rough
  // 1.4 and power 1. Factor 1 is too small, so the step is 2.
  const double rough = range / ticks;
  const double power = std::pow(10, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) return factor * power;
  }
  // No factor reached rough, so the next power is used. Example: range 0.3 over 5 gives rough
  // 0.06; 0.01, 0.02 and 0.05 are all below it, so the step is 0.1.
  return 10 * power;
}

// The row of a condition in the run's timeline, for its colour.
std::size_t rowOf(const RunEvents& run, const std::string& name) {
  // A name not found in run.conditions gives conditions.size(), which is one past the last row.
  const auto found = std::find(run.conditions.begin(), run.conditions.end(), name);
  return static_cast<std::size_t>(found - run.conditions.begin());
}

std::string regressorFigure(const CheckRun& run, const RunDesign& design) {
  const DesignMatrix& x = design.matrix;
  // The plot area runs from x 64 to 1184 and is 230 px tall, starting at y 14. Below it there is
  // 40 px for the scan labels and the axis title.
  constexpr double kWidth = 1200, kLeft = 64, kRight = 1184, kTop = 14, kPlotHeight = 230;
  const double bottom = kTop + kPlotHeight;
  const double height = bottom + 40;
  const std::size_t n = x.rows;
  // low and high start at 0, so the value axis always includes 0, even when every value is
  // positive.
  double low = 0, high = 0;
  for (std::size_t c = 0; c < x.conditions.size(); ++c) {
    for (std::size_t k = 0; k < n; ++k) {
      low = std::min(low, x.at(k, c));
      high = std::max(high, x.at(k, c));
    }
  }
  // When every column is flat, or there are none, the range is empty. A span of 1 keeps niceStep
  // and yOf from dividing by zero.
  if (!(high > low)) high = low + 1;
  // The value axis runs between round values, 0 among them, at most about
  // five steps apart: each label has its own 40 px or more.
  const double valueStep = niceStep(high - low, 5);
  // The 1e-9 absorbs rounding on a value that lies on a tick. With step 0.5 and high 1.0000000001,
  // ceil(1.9999999992) is 2, so no extra tick is added.
  const double firstTick = std::floor(low / valueStep + 1e-9);
  const double lastTick = std::ceil(high / valueStep - 1e-9);
  // The range is widened to whole ticks, so the outer gridlines lie on the plot's top and bottom
  // edges.
  low = firstTick * valueStep;
  high = lastTick * valueStep;
  // Scan k maps linearly from kLeft (scan 0) to kRight (the last scan). A single scan sits in the
  // middle.
  const auto xOf = [&](double scan) {
    return n < 2 ? (kLeft + kRight) / 2 : kLeft + (kRight - kLeft) * scan / double(n - 1);
  };
  // SVG's y grows downward, so `low` maps to bottom and `high` to kTop.
  const auto yOf = [&](double value) { return bottom - (value - low) / (high - low) * kPlotHeight; };

  std::string svg = "<figure><svg data-figure=\"regressors\" role=\"img\" aria-label=\"The predicted regressors of " +
                    escaped(run.source) + "\" version=\"1.1\" width=\"1200\" height=\"" + plain(height) +
                    "\" viewBox=\"0 0 1200 " + plain(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + plain(kWidth) + "\" height=\"" + plain(height) + "\" fill=\"#ffffff\"/>\n";
  // Scan ticks along the bottom, with the time they start at.
  const double step = n < 2 ? 1 : std::max(1.0, niceStep(double(n - 1), 10));
  const std::string lineTop = plain(kTop);
  const std::string lineBottom = plain(bottom + 5);
  const std::string labelBottom = plain(bottom + 18);
  // The 1e-9 still ticks the last scan when repeated additions of step reach it only up to
  // rounding.
  for (double scan = 0; scan <= double(n - 1) + 1e-9; scan += step) {
    std::string at;
    appendOneDecimal(at, xOf(scan));
    svg.append("<line x1=\"").append(at).append("\" y1=\"").append(lineTop).append("\" x2=\"").append(at);
    svg.append("\" y2=\"").append(lineBottom).append("\" stroke=\"#e5e7eb\"/>");
    svg.append("<text x=\"").append(at).append("\" y=\"").append(labelBottom);
    svg += "\" text-anchor=\"middle\" fill=\"#374151\">";
    appendPrintf(svg, scan, std::chars_format::general, 10);
    svg += "</text>\n";
  }
  // design.tr is read without a check. This figure is drawn only from appendRunSection, after its
  // skipped test, and that function reads the TR the same way.
  svg += "<text x=\"" + plain((kLeft + kRight) / 2) + "\" y=\"" + plain(bottom + 34) +
         "\" text-anchor=\"middle\" fill=\"#374151\">scan (TR " + readableSeconds(*design.tr) + " s)</text>\n";
  const std::string lineLeft = plain(kLeft - 4);
  const std::string lineRight = plain(kRight);
  const std::string labelRight = plain(kLeft - 8);
  // tick counts whole steps, so the comparison with lastTick is exact. The line at value 0 is
  // drawn darker than the rest.
  for (double tick = firstTick; tick <= lastTick; ++tick) {
    const double value = tick * valueStep;
    std::string at;
    appendOneDecimal(at, yOf(value));
    svg.append("<line x1=\"").append(lineLeft).append("\" y1=\"").append(at).append("\" x2=\"").append(lineRight);
    svg.append("\" y2=\"").append(at).append("\" stroke=\"").append(tick == 0 ? "#9ca3af" : "#e5e7eb").append("\"/>");
    svg.append("<text x=\"").append(labelRight).append("\" y=\"").append(at);
    svg.append("\" dy=\"4\" text-anchor=\"end\" fill=\"#374151\">").append(readableSignificant(value));
    svg += "</text>\n";
  }
  // Allows about 14 characters per point for each condition, plus the element around them, so
  // appending the points seldom reallocates.
  svg.reserve(svg.size() + x.conditions.size() * (n * 14 + 200));  // each point "123.4,56.7 "
  for (std::size_t c = 0; c < x.conditions.size(); ++c) {
    const std::string name = escaped(x.conditions[c]);
    svg += "<polyline data-condition=\"" + name + "\" points=\"";
    for (std::size_t k = 0; k < n; ++k) {
      if (k > 0) svg += ' ';
      appendOneDecimal(svg, xOf(double(k)));
      svg += ',';
      appendOneDecimal(svg, yOf(x.at(k, c)));
    }
    // The colour comes from the condition's row in the run's timeline, so a condition keeps the
    // same colour in the timeline, the lines and the legend.
    svg += "\" fill=\"none\" stroke=\"" + rowColours(rowOf(run.events, x.conditions[c])).edge +
           "\" stroke-width=\"1.8\" stroke-linejoin=\"round\"><title>" + name + "</title></polyline>\n";
  }
  svg += "</svg>\n";
  std::string legend = "<ul class=\"legend\">";
  for (const std::string& name : x.conditions) {
    legend += "<li><span class=\"swatch\" style=\"background:" + rowColours(rowOf(run.events, name)).edge +
              "\"></span>" + escaped(name) + "</li>";
  }
  svg += legend;
  svg += "</ul></figure>\n";
  return svg;
}

// Blue for negative, red for positive, white at 0.
void appendHeatColour(std::string& out, double r) {
  // A correlation that is not a number gets a neutral grey.
  if (std::isnan(r)) {
    out += "#eeeeee";
    return;
  }
  // Each channel moves from 255 toward its target in proportion to |r|, capped at 1. For r = 0.5
  // the red channel is round(255 + (178 − 255) · 0.5) = 217.
  const double amount = std::min(std::fabs(r), 1.0);
  const auto toward = [amount](int target) { return static_cast<int>(std::lround(255 + (target - 255) * amount)); };
  out += r >= 0 ? hexColour(toward(0xb2), toward(0x18), toward(0x2b))
                : hexColour(toward(0x21), toward(0x66), toward(0xac));
}

std::string heatMap(const RunDesign& design) {
  const DesignMatrix& x = design.matrix;
  std::vector<std::string> names;
  names.reserve(x.conditions.size());
  for (const std::string& name : x.conditions) names.push_back(escaped(name));
  std::string html =
      "<div class=\"wide\"><table class=\"heatmap\" data-table=\"correlation\"><tr><th scope=\"col\">r</th>";
  // Allows about 100 characters per cell of the square table.
  html.reserve(html.size() + names.size() * names.size() * 100);
  for (const std::string& name : names) html.append("<th scope=\"col\">").append(name).append("</th>");
  html += "</tr>\n";
  for (std::size_t a = 0; a < names.size(); ++a) {
    html.append("<tr><th scope=\"row\">").append(names[a]).append("</th>");
    for (std::size_t b = 0; b < names.size(); ++b) {
      const double r = design.figures.correlation[a][b];
      // Cells with |r| above 0.6 are dark enough to need white text.
      const bool dark = !std::isnan(r) && std::fabs(r) > 0.6;
      html += "<td data-value=\"";
      // The full value goes into data-value, while the cell shows two decimals.
      appendFullValue(html, r);
      html += "\" style=\"background:";
      appendHeatColour(html, r);
      html += dark ? ";color:#ffffff\">" : "\">";
      appendTwoDecimals(html, r);
      html += "</td>";
    }
    html += "</tr>\n";
  }
  return html + "</table></div>\n";
}

std::string figuresTable(const RunDesign& design, const CheckOptions& options) {
  const DesignMatrix& x = design.matrix;
  std::string html =
      "<div class=\"wide\"><table data-table=\"figures\"><tr><th scope=\"col\">Condition</th><th "
      "scope=\"col\">VIF</th><th scope=\"col\">Efficiency</th><th scope=\"col\">Note</th></tr>\n";
  for (std::size_t c = 0; c < x.conditions.size(); ++c) {
    const double vif = design.figures.vif[c];
    const double efficiency = design.figures.efficiency[c];
    std::string flag;
    // Aliasing takes precedence over the VIF flag. Without aliasing, only a VIF strictly above the
    // limit is flagged.
    if (design.figures.aliased[c]) {
      flag = "aliased: the other columns span it";
    } else if (vif > options.vifLimit) {
      flag = "above the limit of " + readableSignificant(options.vifLimit);
    }
    html += "<tr data-condition=\"" + escaped(x.conditions[c]) + "\"><td>" + escaped(x.conditions[c]) +
            "</td><td data-vif=\"" + fullValue(vif) + "\">" + readableSignificant(vif) + "</td><td data-efficiency=\"" +
            fullValue(efficiency) + "\">" + readableSignificant(efficiency) + "</td><td class=\"flag\">" +
            escaped(flag) + "</td></tr>\n";
  }
  return html + "</table></div>\n";
}

std::string findingsSection(const StudyCheck& check) {
  std::size_t counts[3] = {0, 0, 0};
  // The severity's integer value indexes counts. The sentence below reads index 0 as errors, 1 as
  // warnings and 2 as notes.
  for (const Finding& finding : check.findings) ++counts[static_cast<int>(finding.severity)];
  std::string html = "<section id=\"findings\"><h2>Findings</h2>\n<p class=\"about\">" +
                     counted(counts[0], "error", "errors") + ", " + counted(counts[1], "warning", "warnings") + ", " +
                     counted(counts[2], "note", "notes") + ".</p>\n";
  // The sentence of counts is written even when there are no findings.
  if (check.findings.empty()) return html + "<p>no findings</p></section>\n";
  html += "<ul class=\"findings\">\n";
  for (const Finding& finding : check.findings) {
    const char* level = severityName(finding.severity);
    html.append("<li data-severity=\"").append(level).append("\">");
    appendEscaped(html, finding.run);
    html.append(": <span class=\"level\">").append(level).append("</span>: ");
    appendEscaped(html, finding.text);
    html += "</li>\n";
  }
  return html + "</ul></section>\n";
}

std::string summaryTable(const std::vector<CheckRun>& runs, const StudyCheck& check) {
  std::string html =
      "<div class=\"wide\"><table data-table=\"runs\"><tr><th scope=\"col\">Run</th><th scope=\"col\">Events</th><th "
      "scope=\"col\">Conditions</th><th scope=\"col\">Pulses</th><th scope=\"col\">Median pulse interval (ms)</th>"
      "<th scope=\"col\">TR (s)</th><th scope=\"col\">TR from</th><th scope=\"col\">Scans</th><th "
      "scope=\"col\">Scans from</th><th scope=\"col\">Columns</th><th scope=\"col\">Rank</th><th "
      "scope=\"col\">Condition number</th></tr>\n";
  const std::string none = "–";
  for (std::size_t r = 0; r < runs.size(); ++r) {
    // check.designs is read at the same index as runs.
    const RunDesign& design = check.designs[r];
    const RunEvents& run = runs[r].events;
    // A design counts as modelled when skipped gives no reason. Only then are columns, rank and
    // condition number shown.
    const bool modelled = design.skipped.empty();
    const bool median = run.pulseCheck && run.pulseCheck->medianInterval;
    // The median interval is divided by 10 for the millisecond column and shown with one decimal:
    // 20000 shows as 2000.0.
    html += "<tr><td>" + escaped(runs[r].source) + "</td><td>" + std::to_string(run.events.size()) + "</td><td>" +
            std::to_string(run.conditions.size()) + "</td><td>" + std::to_string(run.pulses.size()) + "</td><td>" +
            (median ? readableDecimals(*run.pulseCheck->medianInterval / 10, 1) : none) + "</td><td>" +
            (design.tr ? readableSeconds(*design.tr) : none) + "</td><td>" +
            (design.tr ? escaped(design.trFrom) : none) + "</td><td>" +
            (design.scans ? std::to_string(*design.scans) : none) + "</td><td>" +
            (design.scans ? escaped(design.scansFrom) : none) + "</td><td>" +
            (modelled ? std::to_string(design.matrix.columns()) : none) + "</td><td>" +
            (modelled ? std::to_string(design.figures.rank) : none) + "</td><td>" +
            (modelled ? readableSignificant(design.figures.conditionNumber) + " (" +
                            std::string(conditionNumberRating(design.figures.conditionNumber)) + ")"
                      : none) +
            "</td></tr>\n";
  }
  return html + "</table></div>\n";
}

std::string countsSection(const StudyCheck& check) {
  std::string html =
      "<section id=\"counts\"><h2>Events per condition and run</h2>\n<div class=\"wide\"><table "
      "data-table=\"counts\"><tr><th scope=\"col\">Condition</th>";
  for (const std::string& run : check.runs) html += "<th scope=\"col\">" + escaped(run) + "</th>";
  html += "</tr>\n";
  for (std::size_t c = 0; c < check.counts.conditions.size(); ++c) {
    html += "<tr><td>" + escaped(check.counts.conditions[c]) + "</td>";
    // perRun[c] holds one count per run, in the order of the header's check.runs. A zero is marked
    // in red.
    for (const std::size_t count : check.counts.perRun[c]) {
      html += std::string(count == 0 ? "<td class=\"none\">" : "<td>") + std::to_string(count) + "</td>";
    }
    html += "</tr>\n";
  }
  return html + "</table></div></section>\n";
}

// A missing value shows as an en dash.
std::string seconds(const std::optional<double>& value) { return value ? readableSeconds(*value) : "–"; }

std::string responsesSection(const StudyCheck& check) {
  std::string html = "<section id=\"responses\"><h2>Responses</h2>\n";
  if (check.responses.empty()) return html + "<p class=\"about\">The logs give no outcomes.</p></section>\n";
  html +=
      "<p class=\"about\">Over all runs, per condition and outcome. Response times in seconds; quartiles interpolated "
      "linearly between the sorted times, at (N − 1)·q.</p>\n<div class=\"wide\"><table data-table=\"responses\"><tr>"
      "<th scope=\"col\">Condition</th><th scope=\"col\">Outcome</th><th scope=\"col\">Events</th><th "
      "scope=\"col\">Responses</th><th scope=\"col\">Rate</th><th scope=\"col\">Median</th><th "
      "scope=\"col\">Interquartile range</th></tr>\n";
  for (const ResponseRow& row : check.responses) {
    html += "<tr><td>" + escaped(row.condition) + "</td><td>" + escaped(row.outcome) + "</td><td>" +
            std::to_string(row.events) + "</td><td>" + std::to_string(row.responses) + "</td><td>" +
            readablePercent(100 * row.rate()) + "%</td><td>" + seconds(row.median) + "</td><td>" +
            (row.lowerQuartile ? seconds(row.lowerQuartile) + "–" + seconds(row.upperQuartile) + " (" +
                                     readableSeconds(*row.upperQuartile - *row.lowerQuartile) + ")"
                               : std::string("–")) +
            "</td></tr>\n";
  }
  return html + "</table></div></section>\n";
}

void appendRunSection(std::string& html, const CheckRun& run, const RunDesign& design, std::size_t index,
                      const CheckOptions& options) {
  html +=
      "<section class=\"run\" data-run=\"" + escaped(run.source) + "\"><h2>" + escaped(run.source) + "</h2>\n<figure>";
  // The timeline is drawn whether or not the design was modelled.
  html += inlineTimeline(run, index);
  html += "</figure>\n";
  // A skipped design ends the section after the timeline, giving its reason. tr and scans are read
  // only after this point.
  if (!design.skipped.empty()) {
    html += "<p class=\"about\">The design is not modelled: " + escaped(design.skipped) + ".</p></section>\n";
    return;
  }
  const DesignMatrix& x = design.matrix;
  html += "<h3>The design</h3>\n<p class=\"about\">TR " + readableSeconds(*design.tr) + " s (" +
          escaped(design.trFrom) + "), " + std::to_string(*design.scans) + " scans (" + escaped(design.scansFrom) +
          "); " + counted(x.conditions.size(), "condition", "conditions") + ", an intercept and " +
          counted(x.drifts, "cosine drift", "cosine drifts") + " (high-pass " + readableSeconds(options.highPass) +
          " s): rank " + std::to_string(design.figures.rank) + " of " + std::to_string(x.columns()) +
          " columns; <span data-condition-number=\"" + fullValue(design.figures.conditionNumber) +
          "\">condition number " + readableSignificant(design.figures.conditionNumber) + " (" +
          std::string(conditionNumberRating(design.figures.conditionNumber)) + ")</span>.</p>\n";
  // A design with no conditions still reports its numbers, but has no figure, heat map or table.
  if (!x.conditions.empty()) {
    html += "<h3>Predicted regressors</h3>\n";
    html += regressorFigure(run, design);
    html += "<h3>Correlation once the intercept and drifts are projected out</h3>\n";
    html += heatMap(design);
    html += "<h3>Variance inflation and efficiency</h3>\n";
    html += figuresTable(design, options);
  }
  html += "</section>\n";
}

}  // namespace

std::string checkReportHtml(const std::vector<CheckRun>& runs, const StudyCheck& check, const CheckOptions& options) {
  std::string names;
  // The source names, joined with ", ", make the page title.
  for (const CheckRun& run : runs) names += (names.empty() ? "" : ", ") + run.source;
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Design check: " +
      escaped(names) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<main>\n";
  // Room for the whole page, which is not copied as it grows: for each run
  // its timeline, regressor lines, heat map and tables.
  std::size_t room = html.size() + 8192;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const RunEvents& events = runs[r].events;
    const std::size_t conditions = events.conditions.size();
    // Each run adds a fixed 8192 plus an amount per event, per pulse and per condition. The
    // condition term grows with the square of the count for the heat map. Each regressor point
    // adds 14.
    room += 8192 + events.events.size() * 320 + events.pulses.size() * 90 + conditions * (600 + 150 * conditions) +
            check.designs[r].matrix.rows * conditions * 14;
  }
  html.reserve(room);
  // The TR appears in the header only when --tr gave one.
  html += "<header><h1>Design check</h1><p>" + counted(runs.size(), "run", "runs") + " · high-pass " +
          readableSeconds(options.highPass) + " s · VIF limit " + readableSignificant(options.vifLimit) +
          (options.tr ? " · TR " + readableSeconds(*options.tr) + " s (--tr)" : std::string()) + "</p></header>\n";
  html += "<section id=\"summary\"><h2>Runs</h2>\n" + summaryTable(runs, check) + "</section>\n";
  html += findingsSection(check);
  html += countsSection(check);
  html += responsesSection(check);
  // The run sections come last. When printed, each one starts a new page.
  for (std::size_t r = 0; r < runs.size(); ++r) appendRunSection(html, runs[r], check.designs[r], r, options);
  html += "</main>\n</body>\n</html>\n";
  return html;
}

}  // namespace stimloom
