#pragma once

class CardWindow;

// 二维码名片…: shows the current card as a QR code.
void cardQrCodeCommand(CardWindow &window);
