#pragma once

#include <QStringList>

class CardWindow;

// The suffixes of the pictures of cards that can be scanned, lower case: those
// of jpg, png, bmp, tif and webp that Qt reads on this system.
QStringList cardPictureSuffixes();

// 扫描名片…: asks for pictures of cards and scans them (see scanCardFiles).
void scanCardsCommand(CardWindow &window);

// Reads the cards on the pictures off the UI thread, with progress, then has
// the user check them one after another in add mode (ScanSession). Pictures
// that give no card are named with the reason first.
void scanCardFiles(CardWindow &window, const QStringList &files);

// 查看名片图像: shows the picture kept with the current card, or says there is
// none.
void viewCardImageCommand(CardWindow &window);
