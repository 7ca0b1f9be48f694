#pragma once
// The FEEM delivery file as a document: loading with the well-formedness checks a file
// from a stranger needs, creating, and saving in the one layout every written file has.
// The typed views read without ever adding a node; their setters put a missing element at
// its place in the element order of its type.

#include "base/Amount.h"
#include "base/Error.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <memory>
#include <vector>

namespace tessarel {

// The box text of every file the reader cannot take.
inline constexpr const char* kFeemFormatUnknownText =
    "XML-Format unbekannt\r\rFormat der XML-Datei wird momentan nicht unterstützt.\r\rHINWEIS:\r"
    "Wenden Sie sich an Ihrem Softwarelieferant um das unbekannte Format einpflegen zu lassen.";

// A file that is not a delivery file: the message is the box text above, detail says
// what was found (for the command line and the log).
class FeemFormatError : public TessarelError {
public:
    explicit FeemFormatError(const QString& detail)
        : TessarelError(QString::fromUtf8(kFeemFormatUnknownText)), detail_(detail) {}
    const QString& detail() const { return detail_; }

private:
    QString detail_;
};

// The text shown for a failure of reading a delivery file: for a format refusal the box text
// and, after a blank line, what was found (the line, the character), so that the user learns
// where the file is wrong.
QString FeemErrorText(const std::exception& error);

// Deeper nesting of packages than this is no delivery but an attack on the reader.
inline constexpr int kMaxUnitNesting = 32;
// A delivery file of 200,000 units is about 14 MB; far more is refused before parsing.
inline constexpr qint64 kMaxFeemFileBytes = qint64(256) * 1024 * 1024;

// The whole text of an element: its text and CDATA parts joined; empty for a missing one.
QString ElementText(pugi::xml_node element);

// One element of the document with the read and write accessors of its type. Reading a
// missing child gives empty text and leaves the document as it is.
class TXMLElement {
public:
    TXMLElement() = default;
    explicit TXMLElement(pugi::xml_node node) : node_(node) {}
    bool exists() const { return !node_.empty(); }
    pugi::xml_node node() const { return node_; }

    QString attribute(const char* name) const;
    void setAttribute(const char* name, const QString& value);
    // Text of the child element `name`; empty when it is missing.
    QString text(const char* name) const;
    bool has(const char* name) const { return !node_.child(name).empty(); }
    // Integer text of the child element; false when missing or not an integer.
    bool integer(const char* name, qint64& value) const;
    // Sets the text of the child element, inserting it at its place in the element order
    // when it is missing.
    void setText(const char* name, const QString& value);
    // Appends a child element with this text after the existing children (for writers that
    // keep an order of their own).
    void appendText(const char* name, const QString& value);
    // The child element `name`, inserted at its place when missing.
    pugi::xml_node child(const char* name);
    void remove(const char* name);

protected:
    // The element order of the type; names not in it go to the end.
    virtual const std::vector<const char*>& order() const;
    pugi::xml_node insertInOrder(const char* name);

    pugi::xml_node node_;
};

class TXMLAddressType : public TXMLElement {
public:
    using TXMLElement::TXMLElement;
    QString Code() const { return text("Code"); }
    QString Name() const { return text("Name"); }
    QString Address() const { return text("Address"); }
    QString Zipcode() const { return text("Zipcode"); }
    QString City() const { return text("City"); }
    QString Country() const { return text("Country"); }

protected:
    const std::vector<const char*>& order() const override;
};

// SummaryItem, Unit and Item share the 26 optional elements.
class TXMLSummaryItemType : public TXMLElement {
public:
    using TXMLElement::TXMLElement;

protected:
    const std::vector<const char*>& order() const override;
};

class TXMLItemType : public TXMLSummaryItemType {
public:
    using TXMLSummaryItemType::TXMLSummaryItemType;
};

class TXMLUnitType : public TXMLElement {
public:
    using TXMLElement::TXMLElement;

protected:
    const std::vector<const char*>& order() const override;
};

class TXMLShipmentType : public TXMLElement {
public:
    using TXMLElement::TXMLElement;
    TXMLAddressType Sender() const { return TXMLAddressType(node_.child("Sender")); }
    TXMLAddressType Receiver() const { return TXMLAddressType(node_.child("Receiver")); }
    // Inserted at their place when missing.
    TXMLAddressType EditSender() { return TXMLAddressType(child("Sender")); }
    TXMLAddressType EditReceiver() { return TXMLAddressType(child("Receiver")); }

protected:
    const std::vector<const char*>& order() const override;
};

class FeemDocument {
public:
    FeemDocument();
    FeemDocument(FeemDocument&&) noexcept;
    FeemDocument& operator=(FeemDocument&&) noexcept;
    ~FeemDocument();

    TXMLShipmentType Shipment() const;
    pugi::xml_document& xml() { return *doc_; }
    const pugi::xml_document& xml() const { return *doc_; }

private:
    std::unique_ptr<pugi::xml_document> doc_;
};

// Parses a delivery file. Throws FeemFormatError for anything that is not one well-formed
// XML document with the single root element Shipment (no DOCTYPE, no namespace, no text
// outside the root, no forbidden characters, no repeated attributes, no undefined
// entities, packages nested at most kMaxUnitNesting deep), and TessarelError when the file
// cannot be read. UTF-8 (with or without BOM), UTF-16 with BOM and declared ISO-8859-1,
// ISO-8859-15 and windows-1252 are read; other declared encodings are refused.
FeemDocument LoadShipment(const QString& fileName);
FeemDocument LoadShipmentFromBytes(const QByteArray& bytes);

// An empty document with the root element Shipment.
FeemDocument NewShipment();

// The text a save writes: empty optional elements and the never-written address elements
// removed, UTF-8 with BOM, the utf-8 declaration, two blanks per level, CR LF.
QByteArray ShipmentText(FeemDocument& document);
// Writes that text through a temporary file that replaces fileName only when complete.
void SaveShipment(FeemDocument& document, const QString& fileName);

// A number of the file (NEW, Length) read decimally into 1/10000 units: digits with at most
// one decimal mark, "0.5" and "0,5" alike; more than 4 decimals are rounded half away from
// zero. Anything else ("abc", "", "2.5e-1", "1,234.5", "1.234.5") is no number.
struct FeemAmount {
    Amount value = 0;
    bool number = false;   // the text was a decimal number (empty text is none)
    bool negative = false; // a number below 0
    bool tooLarge = false; // beyond what the database holds
};
FeemAmount ParseFeemAmount(const QString& text);
// An amount in the written form ("0.25", "1", "1234.5").
QString FeemAmountText(Amount amount);

// Numbers as delivery files write them: "." as decimal mark, no grouping, at most 15
// significant digits, no exponent, no trailing zeros (0.25, 1, 1234.5).
QString FeemNumberText(double value);

} // namespace tessarel
