/*
 * Builds the main roster view: events over people in a left splitter, the roles panel in the
 * middle, and on the right the schedule grid under a coloured period bar. SetRoster and Refresh
 * pass on to the four panels in the same order. Clicks on the period caption, on its text or on
 * the ">>" button all become PeriodClicked. The people panel's selection signal is forwarded, and
 * a role clicked in the grid is selected in the roles panel.
 */
#include "app/gui/roster_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <functional>

#include "app/gui/events_panel.h"
#include "app/gui/people_panel.h"
#include "app/gui/roles_panel.h"
#include "app/gui/schedule_grid.h"
#include "domain/role.h"
#include "foundation/settings.h"

namespace {

// A label that reports a click, for the period caption and text.
class TClickLabel : public QLabel {
public:
    TClickLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
        : QLabel(text, parent), fOnClick(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Only a left-button release inside the label counts, so a press dragged off the label does
    // not click. The base handler still runs either way.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            fOnClick();
        QLabel::mouseReleaseEvent(event);
    }

private:
    std::function<void()> fOnClick;
};

} // namespace

TRosterView::TRosterView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RosterView"));
    auto period = [this] { emit PeriodClicked(); };
    // The labels start without a parent and get one when their layout on the period panel takes
    // them. Caption and text share one callback, so the two act as a single target.
    fPeriodCaption = new TClickLabel(QStringLiteral("Scheduling Period"), nullptr, period);
    fPeriodCaption->setObjectName(QStringLiteral("lblPeriod"));
    QFont bold = fPeriodCaption->font();
    bold.setBold(true);
    fPeriodCaption->setFont(bold);
    fPeriodText = new TClickLabel(QString(), nullptr, period);
    fPeriodText->setObjectName(QStringLiteral("lblPeriodText"));
    fPeriodButton = new QPushButton(QStringLiteral(">>"));
    fPeriodButton->setObjectName(QStringLiteral("btnPeriod"));
    // The width fits four '>' characters plus 8 pixels, leaving room around the two the button
    // shows.
    fPeriodButton->setFixedWidth(
        fPeriodButton->fontMetrics().horizontalAdvance(QStringLiteral(">>>>")) + 8);
    connect(fPeriodButton, &QPushButton::clicked, this, &TRosterView::PeriodClicked);

    fEvents = new TEventsPanel(this);
    fPeople = new TPeoplePanel(this);
    fRoles = new TRolesPanel(this);
    fGrid = new TScheduleGrid(this);

    auto* left = new QSplitter(Qt::Vertical, this);
    left->setObjectName(QStringLiteral("splLeft"));
    left->addWidget(fEvents);
    left->addWidget(fPeople);
    // As the left splitter grows, people get three parts for each one that events get; the main
    // splitter gives the grid 6 of 10 parts.
    left->setStretchFactor(0, 1);
    left->setStretchFactor(1, 3);

    auto* schedule = new QWidget(this);
    // The period bar takes the panel colour, so it reads as the grid's title.
    auto* periodPanel = new QWidget(schedule);
    periodPanel->setObjectName(QStringLiteral("pnlPeriod"));
    periodPanel->setAutoFillBackground(true);
    QPalette panelColours = periodPanel->palette();
    // The bar's background is the grid border colour from the settings, passed through
    // WindowsColor, with white text over it.
    panelColours.setColor(QPalette::Window, WindowsColor(GlobalSettings().GridBorderColor));
    panelColours.setColor(QPalette::WindowText, Qt::white);
    periodPanel->setPalette(panelColours);
    auto* periodBar = new QHBoxLayout(periodPanel);
    periodBar->setContentsMargins(4, 2, 4, 2);
    periodBar->addWidget(fPeriodCaption);
    periodBar->addWidget(fPeriodText);
    periodBar->addWidget(fPeriodButton);
    periodBar->addStretch(1);
    auto* scheduleLayout = new QVBoxLayout(schedule);
    scheduleLayout->setContentsMargins(0, 0, 0, 0);
    scheduleLayout->setSpacing(0);
    scheduleLayout->addWidget(periodPanel);
    scheduleLayout->addWidget(fGrid);

    fSplitter = new QSplitter(Qt::Horizontal, this);
    fSplitter->setObjectName(QStringLiteral("splMain"));
    fSplitter->addWidget(left);
    fSplitter->addWidget(fRoles);
    fSplitter->addWidget(schedule);
    fSplitter->setStretchFactor(0, 2);
    fSplitter->setStretchFactor(1, 2);
    fSplitter->setStretchFactor(2, 6);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fSplitter);

    connect(fPeople, &TPeoplePanel::SelectedPersonChanged, this,
            &TRosterView::SelectedPersonChanged);
    // SelectRole ignores roles that the roles panel does not list, so a click on such a role
    // changes nothing there.
    connect(fGrid, &TScheduleGrid::RoleClicked, this,
            [this](TRole* role) { fRoles->SelectRole(role); });
}

void TRosterView::SetRoster(TRoster* roster) {
    fRoster = roster;
    fEvents->SetRoster(roster);
    fPeople->SetRoster(roster);
    fRoles->SetRoster(roster);
    fGrid->SetRoster(roster);
}

void TRosterView::Refresh() {
    fEvents->Refresh();
    fPeople->Refresh();
    fRoles->Refresh();
    fGrid->Refresh();
}

void TRosterView::SetPeriodText(const QString& text) {
    fPeriodText->setText(text);
}

QString TRosterView::PeriodText() const {
    return fPeriodText->text();
}

TPerson* TRosterView::SelectedPerson() const {
    return fPeople->SelectedPerson();
}
