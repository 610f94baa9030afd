#include "ui_form_writer.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>
#include <vector>

namespace tessara::ui_format {
namespace {

// An element with its content in document order: a child element, or a run
// of text (an empty `element` pointer).
struct Element;
struct Node {
    std::unique_ptr<Element> element;
    QString text;
};
struct Element {
    QString name;
    QXmlStreamAttributes attributes;
    std::vector<Node> content;
    bool has_children = false;
};

void write_element(QXmlStreamWriter& out, const Element& element)
{
    out.writeStartElement(element.name);
    out.writeAttributes(element.attributes);
    for (const Node& node : element.content) {
        if (node.element) {
            write_element(out, *node.element);
        } else if (!element.has_children || !node.text.trimmed().isEmpty()) {
            // Whitespace between elements is layout and is written anew; any
            // other text is content and kept to the byte.  Designer itself
            // writes an icon's file name after its state elements this way.
            out.writeCharacters(node.text);
        }
    }
    out.writeEndElement();
}

}  // namespace

FormText designer_form(const QByteArray& input)
{
    QXmlStreamReader in(input);
    std::unique_ptr<Element> root;
    std::vector<Element*> open;
    while (!in.atEnd()) {
        switch (in.readNext()) {
        case QXmlStreamReader::StartElement: {
            auto element = std::make_unique<Element>();
            element->name = in.name().toString();
            element->attributes = in.attributes();
            Element* raw = element.get();
            if (open.empty()) {
                if (root) return {{}, QStringLiteral("more than one top-level element")};
                root = std::move(element);
            } else {
                open.back()->has_children = true;
                open.back()->content.push_back({std::move(element), {}});
            }
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement: open.pop_back(); break;
        case QXmlStreamReader::Characters:
            if (open.empty()) break;
            if (auto& content = open.back()->content; !content.empty() && !content.back().element)
                content.back().text += in.text();
            else
                content.push_back({nullptr, in.text().toString()});
            break;
        case QXmlStreamReader::Comment:
            return {{}, QStringLiteral("a comment at line %1 (Designer drops comments)").arg(in.lineNumber())};
        default: break;
        }
    }
    if (in.hasError()) return {{}, QStringLiteral("line %1: %2").arg(in.lineNumber()).arg(in.errorString())};
    if (!root) return {{}, QStringLiteral("no element")};

    QByteArray text;
    QXmlStreamWriter out(&text);
    out.setAutoFormatting(true);
    out.setAutoFormattingIndent(1);
    out.writeStartDocument();
    write_element(out, *root);
    out.writeEndDocument();
    return {text, {}};
}

}  // namespace tessara::ui_format
