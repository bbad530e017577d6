-- A capture of tells: every "X teilt Dir mit: ..." is kept (also across restarts, in
-- kelvor.vars); "mitteilungen" shows the last ten without sending anything.
kelvor.vars.tells = kelvor.vars.tells or {}

kelvor.trigger("^(\\w+) teilt Dir mit: (.*)$", function(m)
  local tells = kelvor.vars.tells
  table.insert(tells, m[2] .. ": " .. m[3])
  while #tells > 100 do table.remove(tells, 1) end
end)

kelvor.alias("^mitteilungen$", function()
  local tells = kelvor.vars.tells
  if #tells == 0 then kelvor.echo("Keine Mitteilungen.") return end
  for i = math.max(1, #tells - 9), #tells do kelvor.echo(tells[i]) end
end)
