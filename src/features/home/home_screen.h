#pragma once

#include "features/home/models/home_models.h"

#include <QWidget>

// The home shell's view. This first version shows the feed plainly: each section's heading with
// its cards, and the text notices.
class HomeScreen final : public QWidget
{
public:
    explicit HomeScreen(HomeViewData viewData, QWidget *parent = nullptr);

    const HomeViewData &viewData() const { return m_viewData; }

private:
    HomeViewData m_viewData;
};
