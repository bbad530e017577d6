-- Heal when low: the prompt shows the hit points ("LP 17/42 > "); below a third of
-- them, drink a potion, but only once per prompt until the hit points have risen again.
local healing = false

kelvor.trigger("^LP (\\d+)/(\\d+) >", function(m)
  local lp, max = tonumber(m[2]), tonumber(m[3])
  if lp < max / 3 then
    if not healing then
      healing = true
      kelvor.send("trinke heiltrank")
      kelvor.vars.potions = (kelvor.vars.potions or 0) + 1
    end
  else
    healing = false
  end
end)
