// Reading report output back in tests: package entries through libzip, parts and body markup through
// libxml2 and XPath. Nothing here shares code with the writers.
#pragma once

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

namespace kx::report::testing {

/// Every entry of the package by name, read with libzip (which also checks the archive's consistency).
inline std::map<std::string, std::string> read_back(const std::vector<std::uint8_t>& package) {
    std::map<std::string, std::string> parts;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(package.data(), package.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (archive == nullptr) {
        ADD_FAILURE() << "libzip cannot open the package: " << zip_error_strerror(&error);
        if (source) zip_source_free(source);
        zip_error_fini(&error);
        return parts;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string data(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        EXPECT_NE(file, nullptr);
        if (file) {
            EXPECT_EQ(zip_fread(file, data.data(), data.size()), static_cast<zip_int64_t>(data.size()));
            zip_fclose(file);
        }
        parts[stat.name] = data;
    }
    zip_close(archive);
    zip_error_fini(&error);
    return parts;
}

/// The entry names in archive order.
inline std::vector<std::string> entry_names(const std::vector<std::uint8_t>& package) {
    std::vector<std::string> names;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(package.data(), package.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (archive == nullptr) {
        if (source) zip_source_free(source);
        ADD_FAILURE() << "libzip cannot open the package";
        return names;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    zip_close(archive);
    return names;
}

/// A parsed XML text with XPath over the prefixes of the report's parts.
struct XmlDoc {
    xmlDocPtr doc = nullptr;
    explicit XmlDoc(const std::string& text)
        : doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "part.xml", nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)) {}
    ~XmlDoc() { xmlFreeDoc(doc); }
    XmlDoc(const XmlDoc&) = delete;
    XmlDoc& operator=(const XmlDoc&) = delete;

    /// The string value of an XPath expression ("" when nothing matches).
    std::string value(const std::string& expression) const {
        return evaluate("string(" + expression + ")", [](xmlXPathObjectPtr result) {
            return std::string(result && result->stringval ? reinterpret_cast<const char*>(result->stringval) : "");
        });
    }

    /// The string value of every node the expression selects, in document order.
    std::vector<std::string> values(const std::string& expression) const {
        return evaluate(expression, [](xmlXPathObjectPtr result) {
            std::vector<std::string> out;
            if (result == nullptr || result->nodesetval == nullptr) return out;
            for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
                xmlChar* text = xmlXPathCastNodeToString(result->nodesetval->nodeTab[i]);
                out.emplace_back(reinterpret_cast<const char*>(text));
                xmlFree(text);
            }
            return out;
        });
    }

private:
    template <typename Read>
    std::invoke_result_t<Read&, xmlXPathObjectPtr> evaluate(const std::string& expression, Read read) const {
        xmlXPathContextPtr context = xmlXPathNewContext(doc);
        const std::array<std::array<const char*, 2>, 7> prefixes{{
            {"w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main"},
            {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
            {"wp", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"},
            {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
            {"pic", "http://schemas.openxmlformats.org/drawingml/2006/picture"},
            {"asvg", "http://schemas.microsoft.com/office/drawing/2016/SVG/main"},
            {"dc", "http://purl.org/dc/elements/1.1/"},
        }};
        for (const auto& [prefix, uri] : prefixes) xmlXPathRegisterNs(context, BAD_CAST prefix, BAD_CAST uri);
        xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST expression.c_str(), context);
        auto out = read(result);
        xmlXPathFreeObject(result);
        xmlXPathFreeContext(context);
        return out;
    }
};

/// Body markup wrapped in a document element that declares the report's prefixes, as the package does.
inline std::string wrap_body(std::string_view body_markup) {
    return std::string("<w:body xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                       "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
                       "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                       "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">") +
           std::string(body_markup) + "</w:body>";
}

/// One paragraph as a reader sees it: its style and its text (every run's text joined).
struct Paragraph {
    std::string style;
    std::string text;
    friend bool operator==(const Paragraph&, const Paragraph&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Paragraph& p) {
        return out << "[" << p.style << "] " << p.text;
    }
};

/// The paragraphs outside tables, in document order, of a parsed document or wrapped body.
inline std::vector<Paragraph> top_paragraphs(const XmlDoc& doc) {
    std::vector<Paragraph> out;
    const std::vector<std::string> counted = doc.values("//w:body/w:p");
    for (std::size_t i = 1; i <= counted.size(); ++i) {
        const std::string at = "(//w:body/w:p)[" + std::to_string(i) + "]";
        out.push_back({doc.value(at + "/w:pPr/w:pStyle/@w:val"), doc.value(at)});
    }
    return out;
}

/// The cell texts of every row of the n-th table (1-based), header row included.
inline std::vector<std::vector<std::string>> table_rows(const XmlDoc& doc, int n) {
    std::vector<std::vector<std::string>> rows;
    const std::string table = "(//w:tbl)[" + std::to_string(n) + "]";
    const std::size_t count = doc.values(table + "/w:tr").size();
    for (std::size_t i = 1; i <= count; ++i) rows.push_back(doc.values(table + "/w:tr[" + std::to_string(i) + "]/w:tc"));
    return rows;
}

/// The cell texts of every row, header row included, of the first table after the top-level paragraph
/// whose text is `heading`; empty when there is no such table.
inline std::vector<std::vector<std::string>> table_after(const XmlDoc& doc, const std::string& heading) {
    std::vector<std::vector<std::string>> rows;
    const std::string table = "(//w:body/w:p[string(.)='" + heading + "'])[1]/following-sibling::w:tbl[1]";
    const std::size_t count = doc.values(table + "/w:tr").size();
    for (std::size_t i = 1; i <= count; ++i) rows.push_back(doc.values(table + "/w:tr[" + std::to_string(i) + "]/w:tc"));
    return rows;
}

/// The cell texts of every table in document order, header rows included.
inline std::vector<std::vector<std::vector<std::string>>> all_tables(const XmlDoc& doc) {
    std::vector<std::vector<std::vector<std::string>>> tables;
    const std::size_t count = doc.values("//w:tbl").size();
    for (std::size_t i = 1; i <= count; ++i) tables.push_back(table_rows(doc, static_cast<int>(i)));
    return tables;
}

/// A temporary directory, removed with everything in it.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kx_report_test.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "cannot create a temporary directory");
        path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

inline void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct CheckResult {
    int status = -1;
    std::string output;
};

/// scripts/check_docx.py on a file, with --render (a LibreOffice conversion) when asked.
inline CheckResult run_checker(const std::filesystem::path& file, bool render) {
    const std::string command = std::string("python3 '") + KX_SOURCE_DIR + "/scripts/check_docx.py' " +
                                (render ? "--render " : "") + "'" + file.string() + "' 2>&1";
    CheckResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) result.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace kx::report::testing
