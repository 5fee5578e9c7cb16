/*
 * Builds the LLinkHealth label and refreshes its text from the link figures, at most once per
 * second.
 */
#include "app/pages/link_health_line.h"

#include "link/link_health.h"

namespace cs::app {

QLabel* buildLinkHealthLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName("LLinkHealth");
    label->setAccessibleName("Link health");
    label->setAccessibleDescription(
        "Answered exchanges per second, round trip, retries and reconnections in the last minute");
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void LinkHealthLine::refresh(const link::LinkHealth& health,
                             std::chrono::steady_clock::time_point now) {
    // Without a label nothing happens. The first call always shows; after that, a call less than a
    // second after the last shown text is skipped. Calls at 0.0 s, 0.4 s and 1.0 s: the first
    // shows, the second is skipped, the third shows.
    if (!label_ || (shown_ && now - last_ < kRefreshPeriod)) return;
    last_ = now;
    shown_ = true;
    label_->setText(QString::fromStdString(link::describeLinkHealth(health.figures())));
}

}  // namespace cs::app
