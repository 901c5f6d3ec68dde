-- Drives quillon82-langserver from Neovim's own LSP client, as a user's
-- configuration would, and writes "ok" or what went wrong to RESULT_FILE.
local server = os.getenv('QUILLON_LANGSERVER')
local dir = os.getenv('FIXTURE_DIR')
local failures = {}
local function check(condition, what)
  if not condition then
    table.insert(failures, what)
  end
end

local diagnostics = {}
local client_id = vim.lsp.start_client({
  name = 'quillon82',
  cmd = { server },
  root_dir = dir,
  handlers = {
    ['textDocument/publishDiagnostics'] = function(_, result)
      diagnostics[result.uri] = result.diagnostics
    end,
  },
})
check(client_id ~= nil, 'the client did not start')

vim.cmd('edit ' .. dir .. '/main.asm')
local buf = vim.api.nvim_get_current_buf()
local uri = vim.uri_from_bufnr(buf)
vim.lsp.buf_attach_client(buf, client_id)
local client = vim.lsp.get_client_by_id(client_id)
vim.wait(60000, function() return diagnostics[uri] ~= nil end, 20)

local found = false
for _, d in ipairs(diagnostics[uri] or {}) do
  if d.message == 'undefined label: nowhere' and d.range.start.line == 6 and d.severity == 1 then
    found = true
  end
end
check(found, 'no diagnostic for the undefined label: ' .. vim.inspect(diagnostics[uri]))

local function request(method, line, character, extra)
  local params = { textDocument = { uri = uri }, position = { line = line, character = character } }
  for k, v in pairs(extra or {}) do
    params[k] = v
  end
  local answer = client.request_sync(method, params, 60000, buf)
  if not answer or answer.err then
    table.insert(failures, method .. ' failed: ' .. vim.inspect(answer))
    return nil
  end
  return answer.result
end

local hover = request('textDocument/hover', 3, 14)
local text = hover and hover.contents and hover.contents.value or ''
check(text:find('value: 05h (5)', 1, true) and text:find('pixels a frame', 1, true),
  'hover of SPEED: ' .. text)

local completion = request('textDocument/completion', 4, 17)
local offered = false
for _, item in ipairs(completion and (completion.items or completion) or {}) do
  offered = offered or item.label == 'GRAPH_MEM'
end
check(offered, 'GRAPH_MEM is not among the completions')

local definition = request('textDocument/definition', 5, 14)
if definition and definition[1] then
  definition = definition[1]
end
check(definition and definition.uri == vim.uri_from_fname(dir .. '/defs.inc') and definition.range.start.line == 1,
  'definition of helper: ' .. vim.inspect(definition))

local edit = request('textDocument/rename', 5, 14, { newName = 'assist' })
if edit then
  vim.lsp.util.apply_workspace_edit(edit, client.offset_encoding)
end
local main_line = vim.api.nvim_buf_get_lines(buf, 5, 6, false)[1]
local include_buf = vim.fn.bufnr(dir .. '/defs.inc')
local include_line = include_buf > 0 and vim.api.nvim_buf_get_lines(include_buf, 1, 2, false)[1] or ''
check(main_line == '        call assist', 'main.asm after the rename: ' .. tostring(main_line))
check(include_line == 'assist: ret', 'defs.inc after the rename: ' .. tostring(include_line))

client.stop()
vim.wait(30000, function() return client.is_stopped() end, 20)

local out = io.open(os.getenv('RESULT_FILE'), 'w')
out:write(#failures == 0 and 'ok' or table.concat(failures, '\n'))
out:close()
vim.cmd('qa!')
