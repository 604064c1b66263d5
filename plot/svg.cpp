// SVG backend of the plot device layer: a small HP-GL reader for the records
// the library writes (IN, SP, PU, PD, PA, SI, DI, LB ... ETX; PG and OP are
// passed over), drawing each record into the SVG page as it arrives.

#include "plot/svg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "io/io.h"

namespace plot {

namespace {

// Centimetres to plotter units: 1016 to the inch.
constexpr double UNITS_PER_CM = 400.0;
// A character cell is 1.5 character widths wide and 2 character heights
// high: the pitch of letters and of lines.
constexpr double CELL_WIDTH = 1.5;
constexpr double LINE_PITCH = 2.0;
constexpr char ETX = '\x03';

// Pens 1 to 9 as colours; pen 0 (no pen) draws nothing.
constexpr const char* PEN_COLOURS[10] = {nullptr,   "#000000", "#ff0000", "#00a000", "#0000ff",
                                         "#00a0c0", "#c000c0", "#c0a000", "#808080", "#804000"};

struct Point {
  double x = 0, y = 0;
};

struct Page {
  bool open = false;
  int pen = 1;
  Point at;
  bool down = false;
  double char_w = SVG_DEFAULT_CHAR_WIDTH, char_h = SVG_DEFAULT_CHAR_HEIGHT;
  double run = 1, rise = 0;  // label direction
  bool in_label = false;
  std::string label;  // characters received since LB
  std::vector<Point> path;
  int path_pen = 0;
};

bool enabled = false;
Page page;
// Plot files and SVG pages written in this run, as absolute paths.
std::vector<std::string> plot_files_written, svg_pages_written;

void put(const std::string& s) { io::put(SVG_PAGE, s); }

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", std::fabs(v) < 5e-8 ? 0.0 : v);
  return buf;
}

// SVG y runs down the page.
double page_y(double y) { return SVG_PAGE_HEIGHT - SVG_MARGIN - y; }

const char* colour(int pen) { return pen >= 1 && pen <= 9 ? PEN_COLOURS[pen] : nullptr; }

// Length of the well-formed UTF-8 sequence of a character XML allows that
// starts at s[i], or 0 when there is none.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xbf;  // range of the second byte
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    if (c == 0xe0) lo = 0xa0;  // no overlong forms
    if (c == 0xed) hi = 0x9f;  // no surrogates
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;  // nothing above U+10FFFF
  }
  if (n == 0 || i + n > s.size() || byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
  }
  // U+FFFE and U+FFFF are not characters of XML.
  if (n == 3 && c == 0xef && byte(i + 1) == 0xbf && byte(i + 2) >= 0xbe) return 0;
  return n;
}

// Text for XML: the markup characters escaped, control characters dropped,
// and bytes that are not UTF-8 read as Latin-1, so the page always parses.
std::string xml_text(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c < 0x20) {
      continue;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const std::size_t n = utf8_length(s, i); n > 0) {
      out.append(s.substr(i, n));
      i += n - 1;
    } else {
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

std::string absolute_path(const std::string& name) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(name), ec);
  return ec ? name : p.string();
}

// ---------------------------------------------------------------------------
// Drawing.

void flush_path() {
  if (page.path.size() >= 2 && colour(page.path_pen)) {
    std::string d = "M";
    for (std::size_t k = 0; k < page.path.size(); ++k) {
      if (k == 1) d += "L";
      if (k > 1) d += " ";
      d += number(page.path[k].x) + " " + number(page_y(page.path[k].y));
    }
    put("<path stroke=\"" + std::string(colour(page.path_pen)) + "\" d=\"" + d + "\"/>\n");
  }
  page.path.clear();
}

void move_to(Point p) {
  if (page.down && colour(page.pen)) {
    if (page.path.empty()) {
      page.path.push_back(page.at);
      page.path_pen = page.pen;
    }
    page.path.push_back(p);
  } else {
    flush_path();
  }
  page.at = p;
}

// One run of characters on one line of a label, leading and trailing blanks
// left out (they only move the pen).
void draw_text(Point start, std::string_view chars) {
  std::size_t first = chars.find_first_not_of(' ');
  if (first == std::string_view::npos || !colour(page.pen)) return;
  std::size_t last = chars.find_last_not_of(' ');
  const double len = std::hypot(page.run, page.rise);
  const double c = len > 0 ? page.run / len : 1.0, s = len > 0 ? page.rise / len : 0.0;
  const double pitch = CELL_WIDTH * page.char_w;
  const Point p{start.x + c * pitch * static_cast<double>(first),
                start.y + s * pitch * static_cast<double>(first)};
  const std::string x = number(p.x), y = number(page_y(p.y));
  std::string t = "<text x=\"" + x + "\" y=\"" + y + "\" font-size=\"" + number(page.char_h) +
                  "\" textLength=\"" + number(pitch * static_cast<double>(last - first + 1)) +
                  "\" fill=\"" + colour(page.pen) + "\"";
  const double angle = std::atan2(s, c) * 180.0 / 3.14159265358979323846;
  if (std::fabs(angle) > 1e-9)
    t += " transform=\"rotate(" + number(-angle) + " " + x + " " + y + ")\"";
  put(t + ">" + xml_text(chars.substr(first, last - first + 1)) + "</text>\n");
}

// The label received since LB, as a plotter draws it: characters at the
// cell pitch along the label direction, CR back to the start of the line,
// LF one line down. The pen ends after the last character.
void draw_label() {
  flush_path();
  const double len = std::hypot(page.run, page.rise);
  const double c = len > 0 ? page.run / len : 1.0, s = len > 0 ? page.rise / len : 0.0;
  const double pitch = CELL_WIDTH * page.char_w;
  const double line = LINE_PITCH * page.char_h;
  Point line_start = page.at, cursor = page.at, run_start = page.at;
  std::string run;
  auto end_run = [&] {
    draw_text(run_start, run);
    run.clear();
  };
  for (char ch : page.label) {
    if (ch == '\r') {
      end_run();
      cursor = line_start;
    } else if (ch == '\n') {
      end_run();
      line_start = {line_start.x + s * line, line_start.y - c * line};
      cursor = {cursor.x + s * line, cursor.y - c * line};
    } else if (static_cast<unsigned char>(ch) < 0x20) {
      end_run();
    } else {
      if (run.empty()) run_start = cursor;
      run += ch;
      cursor = {cursor.x + c * pitch, cursor.y + s * pitch};
    }
  }
  end_run();
  page.label.clear();
  page.in_label = false;
  page.at = cursor;
}

// ---------------------------------------------------------------------------
// Reading the records.

// The numbers of a command's parameters; false when one cannot be read (a
// field written as asterisks), and the command is then passed over.
bool parameters(std::string_view text, std::vector<double>& out) {
  out.clear();
  std::string s(text);
  const char* p = s.c_str();
  for (;;) {
    while (*p == ' ' || *p == ',' || *p == '\t') ++p;
    if (*p == '\0') return true;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) return false;
    out.push_back(v);
    p = end;
  }
}

void command(std::string_view name, const std::vector<double>& v) {
  auto moves = [&] {
    for (std::size_t k = 0; k + 1 < v.size(); k += 2) move_to({v[k], v[k + 1]});
  };
  if (name == "IN") {
    flush_path();
    page.pen = 1;
    page.down = false;
    page.at = {};
    page.char_w = SVG_DEFAULT_CHAR_WIDTH;
    page.char_h = SVG_DEFAULT_CHAR_HEIGHT;
    page.run = 1;
    page.rise = 0;
  } else if (name == "SP") {
    flush_path();
    page.pen = v.empty() ? 0 : static_cast<int>(v[0]);
  } else if (name == "PU") {
    page.down = false;
    flush_path();
    moves();
  } else if (name == "PD") {
    page.down = true;
    moves();
  } else if (name == "PA") {
    moves();
  } else if (name == "SI") {
    if (v.size() >= 2) {
      page.char_w = v[0] * UNITS_PER_CM;
      page.char_h = v[1] * UNITS_PER_CM;
    } else {
      page.char_w = SVG_DEFAULT_CHAR_WIDTH;
      page.char_h = SVG_DEFAULT_CHAR_HEIGHT;
    }
  } else if (name == "DI") {
    page.run = v.size() >= 2 ? v[0] : 1.0;
    page.rise = v.size() >= 2 ? v[1] : 0.0;
  }
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void read_commands(std::string_view r) {
  std::vector<double> values;
  std::size_t i = 0;
  while (i < r.size()) {
    if (page.in_label) {
      const std::size_t etx = r.find(ETX, i);
      if (etx == std::string_view::npos) {
        page.label.append(r.substr(i));
        return;
      }
      page.label.append(r.substr(i, etx - i));
      draw_label();
      i = etx + 1;
      continue;
    }
    if (!is_letter(r[i])) {
      ++i;
      continue;
    }
    if (i + 1 >= r.size() || !is_letter(r[i + 1])) {
      ++i;
      continue;
    }
    const std::string name{upper(r[i]), upper(r[i + 1])};
    i += 2;
    if (name == "LB") {
      flush_path();
      page.in_label = true;
      continue;
    }
    std::size_t j = i;
    while (j < r.size() && r[j] != ';' && !is_letter(r[j])) ++j;
    if (parameters(r.substr(i, j - i), values)) command(name, values);
    i = j;
  }
}

}  // namespace

void svg_enable(bool on) { enabled = on; }

bool svg_enabled() { return enabled; }

std::string svg_name(std::string_view plot_file) { return std::string(plot_file) + ".svg"; }

void svg_check_plot_name(const std::string& plot_file) {
  if (!enabled) return;
  const std::string plot = absolute_path(plot_file);
  const std::string svg = absolute_path(svg_name(plot_file));
  for (const std::string& s : svg_pages_written) {
    if (s == plot) {
      throw io::Error("cannot write plot file '" + plot_file +
                      "': it would replace an SVG page written in this run");
    }
  }
  for (const std::string& p : plot_files_written) {
    if (p == svg) {
      throw io::Error("cannot write the SVG page '" + svg_name(plot_file) + "' of plot file '" +
                      plot_file + "': it would replace a plot file written in this run");
    }
  }
}

void svg_begin_page(const std::string& plot_file) {
  if (!enabled) return;
  svg_end_page();
  const std::string name = svg_name(plot_file);
  plot_files_written.push_back(absolute_path(plot_file));
  io::open_output(SVG_PAGE, name);
  svg_pages_written.push_back(absolute_path(name));
  page = Page{};
  page.open = true;
  const std::string w = std::to_string(SVG_PAGE_WIDTH), h = std::to_string(SVG_PAGE_HEIGHT);
  const std::string left = std::to_string(-SVG_MARGIN);
  put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"11in\" height=\"8.5in\" viewBox=\"" +
      left + " 0 " + w + " " + h + "\">\n<title>" + xml_text(plot_file) +
      "</title>\n"
      "<style>path{fill:none;stroke-width:12;stroke-linecap:round;stroke-linejoin:round}"
      "text{font-family:monospace;font-size-adjust:cap-height 1;white-space:pre}</style>\n"
      "<rect x=\"" +
      left + "\" width=\"" + w + "\" height=\"" + h + "\" fill=\"#ffffff\"/>\n");
}

void svg_record(std::string_view record) {
  if (!page.open) return;
  read_commands(record);
  // The line end reaches the plotter too; inside a label it is text.
  if (page.in_label) page.label += "\r\n";
}

void svg_end_page() {
  if (!page.open) return;
  page.open = false;
  if (page.in_label) {
    // The label was never ended: draw what the plotter had received.
    if (page.label.size() >= 2 && page.label.compare(page.label.size() - 2, 2, "\r\n") == 0) {
      page.label.resize(page.label.size() - 2);
    }
    draw_label();
  }
  flush_path();
  put("</svg>\n");
  io::close(SVG_PAGE);
}

void reset_svg_for_tests() {
  enabled = false;
  page = Page{};
  plot_files_written.clear();
  svg_pages_written.clear();
}

}  // namespace plot
