#pragma once

#include <QByteArray>
#include <QStringList>

#include "reports/word_writer.h"

// A script literal for any text: quotes doubled, and every control or line-separator character
// written as a character expression outside the quotes, so no text can end a statement or
// start another.
QString ScriptLiteral(const QString& text);
// Windows-1252 when every character has a code there, otherwise UTF-16LE with a byte-order
// mark; lines end in CRLF.
QByteArray EncodeScript(const QStringList& lines);

// The generated script that builds the document in Word: one statement per entry.
class TkvVBScript : public TWordWriter {
public:
    explicit TkvVBScript(const TWordPage& page);

    const QStringList& Lines() const { return fLines; }
    // Writes the script whole or not at all; false with the reason in error.
    bool SaveToFile(const QString& path, QString* error) const;

    void Font(const QString& name, double size, bool underline, bool bold, bool italic) override;
    void TypeText(int leadingTabs, const QString& text) override;
    void Paragraph() override;
    void InsertBreak(TWordBreak kind) override;
    void PageField() override;
    void ParagraphAlign(TWordAlign align) override;
    void ParagraphSpacingSingle() override;
    void ParagraphBorder(TWordSide side, bool single) override;
    void ParagraphBorderThin(TWordSide side) override;
    void TabStop(TWordAlign align, int position) override;
    void ClearTabs() override;
    void Seek(TWordStory story) override;
    void AddTable(int rows, int cols, TWordAutoFit fit) override;
    void TableAutoFitContent() override;
    void MoveRightCells(int n, bool extend = false) override;
    void MoveRightChars(int n, bool extend = false) override;
    void MoveLeftChars(int n) override;
    void MoveUp(int n) override;
    void MoveDown(int n) override;
    void InsertRowsAbove(int n) override;
    void Select(TWordSelect what) override;
    void DeleteRows() override;
    void MergeCells() override;
    void HeadingFormatToggle() override;
    void HeadingFormatOn() override;
    void SelectTable() override;
    void Shading(TWordShade shade) override;
    void Texture(bool diagonalUp) override;
    void CellBorder(TWordSide side, bool single) override;
    void CellBorderWidth(TWordSide side, bool thick) override;
    void CellVerticalCenter() override;
    void RowHeightRule(bool exact) override;
    void RowHeight(int points) override;
    void Zoom() override;
    void ZoomPageFit() override;
    void NormalStyle(int spacing, double size) override;
    void PageSetup() override;
    void Finish() override;
    void SingleTextColumn() override;
    void NormalSpaceAfter(int spacing) override;
    void AddLabelTable(int cols) override;
    void TableBordersOff() override;
    void TableBordersOffInside() override;
    void TableRowsExactly(int height) override;
    void NormalLeftTabCm(double cm) override;
    void FontSize(double size) override;

private:
    void Add(const QString& line) { fLines << line; }
    QStringList fLines;
};
