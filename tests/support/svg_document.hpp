// Reads SVG text with libxml2 into a flat list of elements in document order, so that tests check
// elements and attributes as any XML reader sees them, not bytes.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "report/drawing/svg_writer.hpp"

namespace kx::report::testing {

struct SvgElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;   // the character data directly inside the element
    std::string group;  // id of the nearest enclosing g element, "" outside every group
    int depth = 0;      // 0 for the root

    const std::string& at(const std::string& attribute) const {
        static const std::string missing = "<missing>";
        const auto found = attributes.find(attribute);
        return found == attributes.end() ? missing : found->second;
    }
    double number(const std::string& attribute) const { return std::strtod(at(attribute).c_str(), nullptr); }
};

namespace detail {

inline void collect(xmlNode* node, const std::string& group, int depth, std::vector<SvgElement>& out) {
    for (xmlNode* n = node; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        SvgElement element;
        element.name = reinterpret_cast<const char*>(n->name);
        element.group = group;
        element.depth = depth;
        for (xmlAttr* a = n->properties; a != nullptr; a = a->next) {
            xmlChar* value = xmlNodeListGetString(n->doc, a->children, 1);
            element.attributes[reinterpret_cast<const char*>(a->name)] =
                value ? reinterpret_cast<const char*>(value) : "";
            xmlFree(value);
        }
        for (xmlNode* c = n->children; c != nullptr; c = c->next)
            if (c->type == XML_TEXT_NODE && c->content) element.text += reinterpret_cast<const char*>(c->content);
        const std::string inner = element.name == "g" ? element.at("id") : group;
        out.push_back(std::move(element));
        collect(n->children, inner, depth + 1, out);
    }
}

}  // namespace detail

/// The elements of a well-formed document, or nothing when libxml2 refuses it.
inline std::optional<std::vector<SvgElement>> parse_svg(std::string_view text) {
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "drawing.svg", "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) return std::nullopt;
    std::vector<SvgElement> elements;
    detail::collect(xmlDocGetRootElement(doc), "", 0, elements);
    xmlFreeDoc(doc);
    return elements;
}

/// Element writer output wrapped in an svg root, then parsed; the root is dropped from the list.
inline std::optional<std::vector<SvgElement>> parse_fragment(std::string_view fragment) {
    std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\">\n";
    text += fragment;
    text += "</svg>\n";
    auto elements = parse_svg(text);
    if (elements && !elements->empty()) elements->erase(elements->begin());
    return elements;
}

/// The elements with that name, in document order.
inline std::vector<SvgElement> elements_named(const std::vector<SvgElement>& elements, std::string_view name) {
    std::vector<SvgElement> out;
    for (const SvgElement& e : elements)
        if (e.name == name) out.push_back(e);
    return out;
}

/// The elements with that name whose nearest enclosing group has the id `group`, in document order.
inline std::vector<SvgElement> in_group(const std::vector<SvgElement>& elements, std::string_view group,
                                        std::string_view name) {
    std::vector<SvgElement> out;
    for (const SvgElement& e : elements)
        if (e.group == group && e.name == name) out.push_back(e);
    return out;
}

/// The ids of the groups, in document order.
inline std::vector<std::string> group_ids(const std::vector<SvgElement>& elements) {
    std::vector<std::string> ids;
    for (const SvgElement& e : elements)
        if (e.name == "g") ids.push_back(e.at("id"));
    return ids;
}

/// The points attribute of a polyline or polygon as (x, y) pairs.
inline std::vector<PagePoint> points_of(const SvgElement& element) {
    std::vector<PagePoint> points;
    std::istringstream in(element.at("points"));
    std::string pair;
    while (in >> pair) {
        const auto comma = pair.find(',');
        points.push_back({std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1))});
    }
    return points;
}

}  // namespace kx::report::testing
