/*
 * Writes a table's structure to the trace, either as text lines or as nested XML elements, as the
 * trace's XML switch chooses. Both dumps build a vector of newline-terminated lines from the
 * TableFile: table attributes first, then fields, inverse-key fields and, in XML only, indexes
 * with their segments. traceStructureDump sends the lines only when call tracing is on. Fields are
 * read from firstDumpedField to numFields() and indexes from 0 to numIndexes(), both inclusive, so
 * each vector needs one entry past its count.
 */
#include "model/structure_dump.h"

#include "diag/format_text.h"
#include "diag/trace.h"

#include <algorithm>

namespace qlx {
namespace {

constexpr const char kIndent[] = "               ";  // 15 blanks: the width of the trace stamp

// Field 0 is dumped only when hasRecnumColumn is exactly 1; any other value starts at field 1.
int firstDumpedField(const TableFile& table) { return table.hasRecnumColumn == 1 ? 0 : 1; }

class XmlWriter {
 public:
  // Holds a reference to the caller's vector, which must outlive the writer; each call appends
  // exactly one line.
  explicit XmlWriter(std::vector<std::string>& lines) : lines_(lines) {}

  void open(const char* tag) {
    lines_.push_back(indent() + "<" + tag + ">\n");
    // open and close must pair up, because depth_ sets the indentation of every line written
    // between them.
    ++depth_;
  }
  void close(const char* tag) {
    --depth_;
    lines_.push_back(indent() + "</" + tag + ">\n");
  }
  // One element on one line; its text is escaped, but the tag is not.
  void value(const char* tag, const std::string& text) {
    lines_.push_back(indent() + "<" + tag + ">" + escape(text) + "</" + tag + ">\n");
  }
  void value(const char* tag, long number) { value(tag, std::to_string(number)); }

 private:
  // Two blanks per level: a value inside <field> within <columnsAttributes> starts with four
  // blanks.
  std::string indent() const { return std::string(static_cast<std::size_t>(depth_) * 2, ' '); }
  // Only &, < and > are replaced; quotes stay as they are, because every value goes into element
  // text and no XML attributes are written.
  static std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out.push_back(c);
      }
    }
    return out;
  }
  std::vector<std::string>& lines_;
  int depth_ = 0;
};

}  // namespace

std::vector<std::string> textStructureDump(const TableFile& t) {
  std::vector<std::string> lines;
  // This heading is the only line without kIndent; traceStructureDump gives it the trace label.
  lines.push_back(formatText("File Structure of handle %d - <%s>.[%s].[%s].[%s]:\n", t.fileHandle, t.serverName.c_str(),
                         t.databaseName.c_str(), t.ownerName.c_str(), t.tableName.c_str()));
  lines.push_back(formatText("%s\tphysicalName: \"%s\"\n", kIndent, t.physicalName.c_str()));
  lines.push_back(formatText("%s\tsystemFile: %d  numFields: %d  numFieldsActual: %d  numInvKFields: %d  numIndexes: %d\n",
                         kIndent, t.systemFile, t.numFields(), t.numFieldsActual, t.numInvKFields(), t.numIndexes()));
  lines.push_back(formatText("%s\tprimaryIndex: %d  primaryKey: %d  maxRows: %d  retrieveRecByIndex: %d  oemToAnsi: %d\n",
                         kIndent, t.primaryIndex, t.primaryKey, t.maxRows, t.retrieveRecByIndex, t.oemToAnsi));

  // The name column is as wide as the longest field name plus two, counting every field including
  // field 0 even when it is not dumped; with the names ID and CUSTOMER_NAME it is 15 wide.
  std::size_t longest = 0;
  for (const auto& field : t.fields) longest = std::max(longest, field.fieldName.size());
  int width = static_cast<int>(longest) + 2;

  // The upper bound is inclusive, so fields must hold numFields() + 1 entries.
  for (int i = firstDumpedField(t); i <= t.numFields(); ++i) {
    const FieldDef& f = t.fields[static_cast<std::size_t>(i)];
    std::string line = formatText(
        "%s\tField %-3d %-*s Length %-3d nullable %d computed %d dfType %-2d sqlType %-3d identity %d precision %-3d "
        "scale %-2d fieldIndex %-3d offset %-4d partialOverlap %d",
        kIndent, f.fieldNum, width, f.fieldName.c_str(), f.fieldLength, f.nullable, f.isComputed, f.dataType,
        f.nativeDataType, f.isIdentity, f.dfPrecision, f.dfScale, f.fieldIndex, f.offset, f.partialOverlap);
    // A default is shown only when the field has one, in backquotes after all other values.
    if (f.hasDefaultValue) line += formatText(" default `%s`", f.defaultValue.c_str());
    lines.push_back(line + "\n");
  }
  // Inverse keys run from 0 and stop before their count, unlike fields.
  for (int i = 0; i < t.numInvKFields(); ++i) {
    const InverseKeyDef& k = t.inverseKeys[static_cast<std::size_t>(i)];
    lines.push_back(formatText("%s\tinvField %-3d %-*s Field %-3d Length %-3d nullable %d computed %d dfType %-2d "
                           "precision %-3d scale %-2d inverseKey %-3d case %d\n",
                           kIndent, i, width, k.invkName.c_str(), k.invFromFieldNum, k.fieldLength, k.nullable,
                           k.isComputed, k.dataType, k.dfPrecision, k.dfScale, k.inverseKey, k.caseSegment));
  }
  return lines;
}

std::vector<std::string> xmlStructureDump(const TableFile& t) {
  std::vector<std::string> lines;
  XmlWriter xml(lines);

  xml.open("tableAttributes");
  xml.value("fileHandle", t.fileHandle);
  xml.value("physicalName", t.physicalName);
  xml.value("serverName", t.serverName);
  // databaseName is left out when empty; the other names are always written.
  if (!t.databaseName.empty()) xml.value("databaseName", t.databaseName);
  xml.value("ownerName", t.ownerName);
  xml.value("tableName", t.tableName);
  xml.value("systemFile", t.systemFile);
  xml.value("numFields", t.numFields());
  xml.value("numFieldsActual", t.numFieldsActual);
  xml.value("numInvKFields", t.numInvKFields());
  xml.value("maxRows", t.maxRows);
  xml.value("numIndexes", t.numIndexes());
  xml.value("retrieveRecByIndex", t.retrieveRecByIndex);
  xml.value("primaryIndex", t.primaryIndex);
  xml.value("primaryKey", t.primaryKey);
  xml.value("oemToAnsi", t.oemToAnsi);
  xml.close("tableAttributes");

  xml.open("columnsAttributes");
  for (int i = firstDumpedField(t); i <= t.numFields(); ++i) {
    const FieldDef& f = t.fields[static_cast<std::size_t>(i)];
    xml.open("field");
    xml.value("fieldNum", f.fieldNum);
    xml.value("fieldName", f.fieldName);
    xml.value("bufferLength", f.bufferLength);
    xml.value("fieldLength", f.fieldLength);
    xml.value("nullable", f.nullable);
    // Optional elements appear only when set: isComputed above 0 here, and isIdentity only at
    // exactly 1 below.
    if (f.isComputed > 0) xml.value("isComputed", f.isComputed);
    xml.value("nativeField", f.nativeField);
    xml.value("dataType", f.dataType);
    xml.value("nativeDataType", f.nativeDataType);
    if (f.hasDefaultValue) xml.value("defaultValue", f.defaultValue);
    if (f.isIdentity == 1) xml.value("isIdentity", f.isIdentity);
    xml.value("nativeLength", f.nativeLength);
    xml.value("dfPrecision", f.dfPrecision);
    xml.value("dfScale", f.dfScale);
    xml.value("relatedFile", f.relatedFile);
    xml.value("relatedField", f.relatedField);
    xml.value("fieldIndex", f.fieldIndex);
    xml.value("offset", f.offset);
    xml.value("partialOverlap", f.partialOverlap);
    // The overlap bounds are written only for overlap fields.
    if (f.dataType == kFieldOverlap) {
      xml.value("startOverlap", f.startOverlap);
      xml.value("endOverlap", f.endOverlap);
      xml.value("startOffSet", f.startOffSet);
      xml.value("endOffSet", f.endOffSet);
    }
    xml.value("inverseKeyField", f.inverseKeyField);
    xml.close("field");
  }
  xml.close("columnsAttributes");

  xml.open("invkAttributes");
  for (int i = 0; i < t.numInvKFields(); ++i) {
    const InverseKeyDef& k = t.inverseKeys[static_cast<std::size_t>(i)];
    xml.open("invk");
    xml.value("invkPosition", i);
    xml.value("invkName", k.invkName);
    xml.value("invFromFieldNum", k.invFromFieldNum);
    xml.value("bufferLength", k.bufferLength);
    xml.value("fieldLength", k.fieldLength);
    xml.value("nullable", k.nullable);
    xml.value("nativeField", k.nativeField);
    xml.value("dataType", k.dataType);
    xml.value("dfPrecision", k.dfPrecision);
    xml.value("dfScale", k.dfScale);
    if (k.isComputed > 0) xml.value("isComputed", k.isComputed);
    xml.value("inverseKey", k.inverseKey);
    xml.value("caseSegment", k.caseSegment);
    xml.close("invk");
  }
  xml.close("invkAttributes");

  xml.open("indexesAttributes");
  // Inclusive: indexes must hold numIndexes() + 1 entries, index 0 among them.
  for (int i = 0; i <= t.numIndexes(); ++i) {
    const IndexDef& index = t.indexes[static_cast<std::size_t>(i)];
    xml.open("index");
    xml.value("indexNum", i);
    xml.value("nativeIndex", index.nativeIndex);
    if (!index.nativeName.empty()) xml.value("nativeName", index.nativeName);
    xml.open("segments");
    xml.value("count", static_cast<long>(index.segments.size()));
    for (std::size_t s = 0; s < index.segments.size(); ++s) {
      const SegmentDef& segment = index.segments[s];
      xml.open("segment");
      xml.value("segmentPosition", static_cast<long>(s));
      xml.value("segmentField", segment.segmentField);
      // A negative inverseKeyField is left out of the segment.
      if (segment.inverseKeyField >= 0) xml.value("inverseKeyField", segment.inverseKeyField);
      xml.value("segmentCase", segment.segmentCase);
      xml.value("segmentDirection", segment.segmentDirection);
      xml.close("segment");
    }
    xml.close("segments");
    xml.close("index");
  }
  xml.close("indexesAttributes");
  return lines;
}

}  // namespace qlx

namespace qlx {

void traceStructureDump(const TableFile& table) {
  // Nothing is built unless call tracing is on.
  if (!diag::traceEnabled(diag::kTraceCall)) return;
  if (diag::traceDumpAsXml()) {
    for (const auto& line : xmlStructureDump(table)) diag::traceLabel(diag::kTraceCall, line);
    return;
  }
  // The heading carries the stamp; the rows are indented to line up under it.
  auto lines = textStructureDump(table);
  // lines.front() always exists, because textStructureDump writes four heading lines before any
  // field.
  diag::traceLabel(diag::kTraceCall, lines.front());
  // Later lines go out without the label; their kIndent prefix lines them up under the heading.
  for (std::size_t i = 1; i < lines.size(); ++i) diag::traceText(lines[i]);
}

}  // namespace qlx
