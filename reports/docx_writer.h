#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

#include "reports/word_writer.h"

// A native Office Open XML document built by the same statements as the script: the stories
// (main text, page header, page footer) are held as paragraphs and tables, and a cursor moves
// through them as Word's selection moves when it runs the script.
class TDocxWriter : public TWordWriter {
public:
    explicit TDocxWriter(const TWordPage& page);
    ~TDocxWriter() override;

    // The whole package; empty with the reason in error when a part could not be written.
    QByteArray Package(QString* error) const;
    // Writes the package whole or not at all.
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
    void Zoom() override {}
    void ZoomPageFit() override {}
    void NormalStyle(int spacing, double size) override;
    void PageSetup() override {}
    void Finish() override {}
    void SingleTextColumn() override { fSingleColumn = true; }
    void NormalSpaceAfter(int spacing) override { fNormalSpaceAfter = spacing; }
    void AddLabelTable(int cols) override;
    void TableBordersOff() override;
    void TableBordersOffInside() override;
    void TableRowsExactly(int height) override;
    void NormalLeftTabCm(double cm) override { fNormalTabCm = cm; }
    void FontSize(double size) override;

    struct TFormat;
    struct TRun;
    struct TPara;
    struct TCell;
    struct TRow;
    struct TTable;
    struct TBlock;
    struct TStory;

private:
    TStory& Story();
    TBlock& Block();
    TTable* Table();
    TCell* Cell();
    TPara& Para();
    std::vector<TCell*> Selected();
    void EnterCell();
    void LeaveTableForward();
    void CollapseSelection();
    void StepRight(bool grow);

    std::unique_ptr<TStory> fStories[3];
    TWordStory fCurrent = wstMain;
    std::unique_ptr<TFormat> fFormat;
    int fNormalSpacing = 0;
    int fNormalSpaceAfter = -1;
    bool fSingleColumn = false;
    double fNormalTabCm = 0;
    double fNormalSize = 10;
};
