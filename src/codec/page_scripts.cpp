/*
 * Scans HTML text for script elements, collecting each external script's src value and each inline
 * script's body, in document order. scan_page_scripts walks from one '<' to the next, skipping
 * comments, and hands each script start tag to read_start_tag, which reads attributes up to '>'. A
 * body runs to the next "</script" in any case, or to the end of the text. assets_script_path maps
 * a script source onto a path under /assets/.
 */
#include "codec/page_scripts.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace wrenlow::codec {

namespace {

// Cast to unsigned char first, since std::tolower on a negative char value is undefined.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Position of `needle` (lower case) in `text` at or after `from`, in any case; npos if absent.
std::size_t find_ignoring_case(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.size() > text.size()) return std::string_view::npos;
  // Only the text side is lowered, so the needle must already be lower case.
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < needle.size() && same; ++k) same = lower(text[i + k]) == needle[k];
    if (same) return i;
  }
  return std::string_view::npos;
}

struct StartTag {
  std::optional<std::string> src;
  std::size_t end = 0;  // just past '>'
};

// Reads the attributes of a start tag whose name ends at `pos`.
std::optional<StartTag> read_start_tag(std::string_view html, std::size_t pos) {
  StartTag tag;
  while (pos < html.size()) {
    while (pos < html.size() && (is_space(html[pos]) || html[pos] == '/')) ++pos;
    if (pos >= html.size()) return std::nullopt;
    if (html[pos] == '>') {
      tag.end = pos + 1;
      return tag;
    }
    std::string name;
    while (pos < html.size() && !is_space(html[pos]) && html[pos] != '=' && html[pos] != '>' && html[pos] != '/') {
      name += lower(html[pos++]);
    }
    while (pos < html.size() && is_space(html[pos])) ++pos;
    std::string value;
    if (pos < html.size() && html[pos] == '=') {
      ++pos;
      while (pos < html.size() && is_space(html[pos])) ++pos;
      if (pos < html.size() && (html[pos] == '"' || html[pos] == '\'')) {
        const char quote = html[pos++];
        const std::size_t close = html.find(quote, pos);
        // An unclosed quote makes the tag unreadable, which ends the whole scan.
        if (close == std::string_view::npos) return std::nullopt;
        value = html.substr(pos, close - pos);
        pos = close + 1;
      } else {
        while (pos < html.size() && !is_space(html[pos]) && html[pos] != '>') value += html[pos++];
      }
    }
    // Only the first src attribute counts; an attribute without a value gives an empty src.
    if (name == "src" && !tag.src) tag.src = value;
  }
  return std::nullopt;
}

}  // namespace

PageScripts scan_page_scripts(std::string_view html) {
  PageScripts scripts;
  std::size_t pos = 0;
  while (pos < html.size()) {
    const std::size_t open = html.find('<', pos);
    if (open == std::string_view::npos) break;
    if (html.substr(open, 4) == "<!--") {
      const std::size_t close = html.find("-->", open + 4);
      if (close == std::string_view::npos) break;
      pos = close + 3;
      continue;
    }
    // "<script" is seven characters; the next one must be a space, '>' or '/', so "<scripts" is
    // not taken as a script.
    const std::size_t name_end = open + 7;
    const bool is_script = find_ignoring_case(html.substr(open, 7), "<script", 0) == 0 && name_end < html.size() &&
                           (is_space(html[name_end]) || html[name_end] == '>' || html[name_end] == '/');
    if (!is_script) {
      pos = open + 1;
      continue;
    }
    const std::optional<StartTag> tag = read_start_tag(html, name_end);
    // An unterminated start tag ends the scan, keeping the scripts found before it.
    if (!tag) break;
    const std::size_t close = find_ignoring_case(html, "</script", tag->end);
    const std::size_t body_end = close == std::string_view::npos ? html.size() : close;
    if (tag->src) {
      scripts.sources.push_back(*tag->src);
    } else {
      scripts.inline_scripts.emplace_back(html.substr(tag->end, body_end - tag->end));
    }
    // Scanning resumes at the closing tag, so markup-like text inside a script body is never read
    // as tags.
    pos = body_end;
  }
  return scripts;
}

// Strips one leading "./" or "/", requires "assets/" followed by something, drops any query or
// fragment, and returns the path with one leading slash: "./assets/app.js?v=2" gives
// "/assets/app.js", while "lib/x.js" gives an empty string.
std::string assets_script_path(std::string_view source) {
  if (source.starts_with("./"))
    source.remove_prefix(2);
  else if (source.starts_with('/'))
    source.remove_prefix(1);
  if (!source.starts_with("assets/") || source.size() == 7) return {};
  source = source.substr(0, source.find_first_of("?#"));
  return "/" + std::string(source);
}

}  // namespace wrenlow::codec
