-- awesome with four floating tags and new windows focused, without its default key bindings (Super with Tab and
-- many other keys), which the program under test would share.
local awful = require("awful")
require("awful.autofocus")

awful.screen.connect_for_each_screen(function(s)
    awful.tag({ "1", "2", "3", "4" }, s, awful.layout.suit.floating)
end)

awful.rules.rules = {
    { rule = { },
      properties = { focus = awful.client.focus.filter, raise = true, screen = awful.screen.preferred,
                     placement = awful.placement.no_overlap + awful.placement.no_offscreen } },
}
