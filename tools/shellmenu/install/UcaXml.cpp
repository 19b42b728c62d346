/*
 * Edits the text of Thunar's uca.xml by splicing characters instead of writing the parsed XML out
 * again, so the user's own actions, comments and layout outside the edited ranges stay as they
 * were. MergeUcaActions runs a QXmlStreamReader over the text only to find positions and collects
 * them as Edits. It applies them once the whole document has parsed, so malformed input throws
 * before anything is changed. Adding first drops the old copies of our actions and then puts new
 * ones before </actions>.
 */
#include "tools/shellmenu/install/UcaXml.h"

#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <stdexcept>

#include "platform/text/Utf8.h"

namespace shellmenu::hooks {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// For text between tags only: quotes stay as they are, so the result does not fit inside an
// attribute value.
std::string EscapeText(const std::string& s) {
  std::string out;
  for (char c : s) {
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
      case '\r':
        out += "&#13;";
        break;  // a literal CR would be read back as a line feed
      default:
        out += c;
    }
  }
  return out;
}

struct Edit {
  // Both count UTF-16 units in the unedited text, so an edit's numbers hold only until something
  // before it changes.
  qsizetype begin, end;  // the characters replaced, [begin, end)
  QString replacement;
};

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

// [begin, end) widened to its whole lines when nothing else stands on them, so that removing an
// action leaves no empty line behind.
Edit RemovalOf(const QString& text, qsizetype begin, qsizetype end) {
  // The search moves copies, because the original range is still needed when the action shares its
  // line with something else.
  qsizetype b = begin, e = end;
  while (b > 0 && IsBlank(text[b - 1])) --b;
  while (e < text.size() && IsBlank(text[e])) ++e;
  if (e < text.size() && text[e] == u'\r') ++e;
  // A line feed must follow: an action that ends the text without one loses only its own
  // characters.
  if ((b == 0 || text[b - 1] == u'\n') && e < text.size() && text[e] == u'\n')
    return {b, e + 1, {}};
  return {begin, end, {}};
}

// Where new actions go: at the start of the line of </actions> when it stands alone on it.
Edit InsertionBefore(const QString& text, qsizetype end_tag, const QString& block,
                     const QString& newline) {
  qsizetype q = end_tag;
  while (q > 0 && IsBlank(text[q - 1])) --q;
  // Inserting before the indentation leaves it with </actions>; the block brings its own final
  // newline.
  if (q == 0 || text[q - 1] == u'\n') return {q, q, block};
  return {end_tag, end_tag, newline + block};
}

}  // namespace

// The result ends in nl, which InsertionBefore relies on to keep </actions> on a line of its own.
std::string UcaActionXml(const UcaAction& action, const std::string& nl) {
  std::string xml = "<action>" + nl;
  xml += "\t<icon>" + EscapeText(action.icon) + "</icon>" + nl;
  xml += "\t<name>" + EscapeText(action.name) + "</name>" + nl;
  xml += "\t<unique-id>" + EscapeText(action.unique_id) + "</unique-id>" + nl;
  xml += "\t<command>" + EscapeText(action.command) + "</command>" + nl;
  xml += "\t<description>" + EscapeText(action.description) + "</description>" + nl;
  xml += "\t<patterns>*</patterns>" + nl;
  if (action.folders) xml += "\t<directories/>" + nl;
  for (const char* type : {"audio-files", "image-files", "other-files", "text-files", "video-files"})
    xml += std::string("\t<") + type + "/>" + nl;
  return xml + "</action>" + nl;
}

std::string MergeUcaActions(const std::string& document, const std::vector<UcaAction>& ours,
                            bool add) {
  const bool has_bom = document.starts_with(kBom);
  const std::string_view body = std::string_view(document).substr(has_bom ? kBom.size() : 0);
  // A single CRLF anywhere is enough to make the added lines end in CRLF; existing line ends are
  // not converted.
  const std::string newline = body.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::string block;
  if (add) {
    for (const UcaAction& action : ours) block += UcaActionXml(action, newline);
  }

  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    if (!add) return document;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + newline + "<actions>" + newline + block +
           "</actions>" + newline;
  }
  // QString::fromUtf8 would turn bad bytes into replacement characters, and writing the text back
  // would then lose the user's bytes.
  if (!text::IsValidUtf8(body)) throw std::runtime_error("it is not UTF-8 text");

  const QString text = QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size()));
  QXmlStreamReader reader(text);
  std::vector<Edit> edits;
  // 1 inside <actions>, 2 inside an <action>, 3 inside one of its children.
  int depth = 0;
  qsizetype action_begin = -1;  // the '<' of the <action> being read, or -1
  bool action_is_ours = false;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      ++depth;
      // A start tag cannot hold '<', so the last one before its end is where it starts.
      const qsizetype tag_begin = text.lastIndexOf(u'<', reader.characterOffset() - 1);
      if (depth == 1 && reader.name() != u"actions") {
        // Raising the error makes atEnd() true, so the loop ends and the check below it throws.
        reader.raiseError(QStringLiteral("the document holds <%1>, not Thunar's <actions>")
                              .arg(reader.name().toString()));
      } else if (depth == 2 && reader.name() == u"action") {
        action_begin = tag_begin;
        action_is_ours = false;
      } else if (depth == 3 && action_begin >= 0 && reader.name() == u"unique-id") {
        const std::string id =
            reader.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
        --depth;  // readElementText consumed the end tag
        // One matching id is enough, and a later foreign one does not undo it.
        action_is_ours = action_is_ours || std::any_of(ours.begin(), ours.end(),
                                                       [&](auto& a) { return a.unique_id == id; });
      }
    } else if (reader.isEndElement()) {
      const qsizetype end = reader.characterOffset();
      if (depth == 2 && action_begin >= 0) {
        if (action_is_ours) edits.push_back(RemovalOf(text, action_begin, end));
        action_begin = -1;
      } else if (depth == 1 && add) {
        const qsizetype tag_begin = text.lastIndexOf(u'<', end - 1);
        // For <actions/> the reader reports an end too, but the last '<' is then that of the tag
        // itself, followed by a name and not by a slash.
        if (text.mid(tag_begin, 2) == u"</") {
          edits.push_back(InsertionBefore(text, tag_begin, QString::fromStdString(block),
                                          QString::fromStdString(newline)));
        } else {
          // An empty <actions/>: give it a body.
          const QString nl = QString::fromStdString(newline);
          // Replaces just the "/>": in a bare <actions/> at offset 0, end is 10 and the range is
          // [8, 10).
          edits.push_back({end - 2, end,
                           QStringLiteral(">") + nl + QString::fromStdString(block) +
                               QStringLiteral("</actions>")});
        }
      }
      --depth;
    }
  }
  if (reader.hasError()) {
    throw std::runtime_error("line " + std::to_string(reader.lineNumber()) + ", column " +
                             std::to_string(reader.columnNumber()) + ": " +
                             reader.errorString().toStdString());
  }
  // Only a removal that found nothing gets here without edits; RemoveUcaActions compares the
  // result with its input to notice that.
  if (edits.empty()) return document;

  // Back to front, so that each edit's positions still hold when it is made.
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
    // A removal [40, 120) can touch an insertion at 120: the insertion, with the larger begin,
    // goes first and the removal then stops right before it.
    return a.begin != b.begin ? a.begin > b.begin : a.end > b.end;
  });
  QString merged = text;
  for (const Edit& edit : edits)
    merged.replace(edit.begin, edit.end - edit.begin, edit.replacement);
  const QByteArray utf8 = merged.toUtf8();
  return std::string(has_bom ? kBom : "") + std::string(utf8.constData(), utf8.size());
}

}  // namespace shellmenu::hooks
