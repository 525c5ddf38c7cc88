// A chapter written into a fresh body and read back: paragraphs, tables by the heading before them, media.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "support/docx_reading.hpp"
#include "report/docx/body.hpp"
#include "report/docx/figures.hpp"
#include "report/render/png_renderer.hpp"

namespace kx::report::testing {

using Rows = std::vector<std::vector<std::string>>;

struct Chapter {
    std::string xml;
    std::vector<Paragraph> paragraphs;  // outside tables
    std::size_t tables = 0;
    std::size_t media = 0;
    std::vector<std::string> svgs;  // the SVG media in figure order

    /// The rows of the first table after the paragraph with this text.
    Rows table_after(const std::string& heading) const { return testing::table_after(XmlDoc(wrap_body(xml)), heading); }
    /// The rows of the n-th table (1-based).
    Rows table(int n) const { return table_rows(XmlDoc(wrap_body(xml)), n); }
};

/// Runs `write(body, store, context)`, which must succeed, on an empty body and store and reads it back.
template <typename Write>
Chapter write_and_read(Write write, const core::Model& model, const io::UnitSystem& units, bool figures) {
    const ReportContext context{"Frame", model, units, false, figures};
    DocxBody body;
    FigureStore store{{}, make_render_options(), 0};
    EXPECT_TRUE(write(body, store, context).has_value());
    const XmlDoc doc(wrap_body(body.xml));
    EXPECT_NE(doc.doc, nullptr) << body.xml;
    std::vector<std::string> svgs;
    for (const MediaFile& file : store.media)
        if (const auto* svg = std::get_if<std::string>(&file.data)) svgs.push_back(*svg);
    return Chapter{body.xml, top_paragraphs(doc), doc.values("//w:tbl").size(), store.media.size(), std::move(svgs)};
}

/// A store whose every render fails: its font file does not exist.
inline FigureStore failing_store() {
    return FigureStore{{}, detail::make_render_options_from_file("/nonexistent/font.ttf"), 0};
}

/// The paragraphs without the gap paragraphs that follow every table.
inline std::vector<Paragraph> without_gaps(const std::vector<Paragraph>& paragraphs) {
    std::vector<Paragraph> out;
    for (const Paragraph& p : paragraphs)
        if (p.style != "TableGap") out.push_back(p);
    return out;
}

}  // namespace kx::report::testing
