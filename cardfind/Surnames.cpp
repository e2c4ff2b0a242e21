#include "Surnames.h"

namespace cardfind {

const std::vector<Surname> &surnames()
{
    static const std::vector<Surname> table = {
        {U"单", "shan", U"善"},        {U"朴", "piao", U"瓢"},       {U"覃", "qin", U"秦"},
        {U"缪", "miao", U"妙"},        {U"宓", "fu", U"伏"},         {U"阚", "kan", U"看"},
        {U"仇", "qiu", U"求"},         {U"区", "ou", U"欧"},         {U"解", "xie", U"谢"},
        {U"曾", "zeng", U"增"},        {U"查", "zha", U"扎"},        {U"盖", "ge", U"葛"},
        {U"乐", "yue", U"月"},         {U"繁", "po", U"婆"},         {U"召", "shao", U"邵"},
        {U"秘", "bi", U"必"},          {U"种", "chong", U"崇"},      {U"翟", "zhai", U"宅"},
        {U"员", "yun", U"运"},         {U"折", "she", U"舌"},        {U"单于", "chan yu", U"蝉于"},
        {U"澹台", "tan tai", U"谈台"}, {U"尉迟", "yu chi", U"玉迟"}, {U"万俟", "mo qi", U"莫其"},
    };
    return table;
}

} // namespace cardfind
