#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <optional>
#include <vector>

namespace cardprint {

// How the cards are set on the page.
enum class Layout
{
    // 通讯录: a line per card under the initial letter of the name.
    PhoneList,
    // 名片: each card drawn as a card, ten to an A4 page.
    Cards,
    // 标签: 3 × 8 address labels on an A4 sheet.
    Labels
};

// The name a layout goes by in the window and in a PDF's title.
QString layoutName(Layout layout);

// Which cards of a card file are printed.
struct CardChoice
{
    // Only the cards with these keys (those listed in a window, say), when
    // given; else every card.
    std::optional<std::vector<long long>> ids;
    // The deleted cards too; else the live cards only.
    bool withDeleted = false;
};

struct PrintOptions
{
    Layout layout = Layout::PhoneList;
    // The card columns (cardfile::column) of the phone list, left to right.
    std::vector<int> listColumns = defaultListColumns();
    // The paper of the phone list and the cards; labels are always on an A4
    // sheet, upright.
    QPageSize::PageSizeId paper = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    // Labels: the place on the first sheet of the first label printed,
    // counted from 0 along the rows, so that a sheet of which the labels
    // before it were used can be used again.
    int firstLabel = 0;

    // 姓名, 单位名称, 部门, 职务, 移动电话, 办公电话 and E_mail.
    static std::vector<int> defaultListColumns();
    // Every card column in the order the phone list offers them: the default
    // ones first, then the others in the order of the card table.
    static std::vector<int> listColumnChoices();
};

} // namespace cardprint
